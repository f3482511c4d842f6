// The stage set-up: the stage number, the variant names of later rounds, the four stage files with
// the field block and the AI word, the program status, the draw-buffer constants and the front
// end's call.
#include "game/frontend/campaign.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/machine/world.hpp"
#include "game/mission/boot/ai_setup.hpp"
#include "game/mission/boot/map_build.hpp"
#include "game/mission/boot/stage_setup.hpp"
#include "game/machine/game_file_error.hpp"
#include "tests/support/heap_walk.hpp"
#include "tests/unit/frontend_ui/ee_view.hpp"
#include "tests/unit/mission_boot/stage_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

using mr::test::StageFixture;
using mr::test::StageRig;

constexpr std::uint8_t kMission = 4;

// A campaign standing on mission 4 of the given round (0 = round 1) and variant, whose stage byte
// names `stage`.
mr::test::FrontEndData campaign(std::uint8_t stage, std::uint8_t round, std::uint8_t variant) {
    mr::test::FrontEndData data;
    data.put8(mr::kEeMissionNumber, kMission);
    data.put8(mr::kEeMissionStages + kMission, stage);
    data.put8(mr::kEeRoundNumber, round);
    data.put8(mr::stage_ee::kVariant, variant);
    return data;
}

StageFixture stage_with_files(std::uint16_t stage) {
    StageFixture fixture = mr::test::small_stage_fixture();
    fixture.stage_files(stage);
    return fixture;
}

std::string name_at(const mr::BootImage& b, std::uint32_t a) { return b.read_string(a, 256); }

// The file at the word holds the archive file's bytes, in a loader block (tag 3).
void expect_file(const mr::BootImage& b, std::uint32_t word, const std::vector<std::uint8_t>& bytes) {
    const std::uint32_t a = b.read32(word);
    EXPECT_EQ(mr::test::heap_tag(b, a), 3) << std::hex << word;
    EXPECT_EQ(mr::test::ee_bytes(b, a, static_cast<std::uint32_t>(bytes.size())), bytes) << std::hex << word;
}

TEST(StageSetup, LaterRoundsPickTheVariantFilesOfChapterZeroAndOneStages) {
    struct Case {
        std::uint16_t stage;
        std::uint8_t round;
        std::uint8_t variant;
        char index_digit;
        char ai_digit;
    };
    const Case cases[] = {
        {5, 1, 3, '2', '3'}, {5, 1, 2, '1', '2'}, {5, 1, 1, '2', '3'}, {5, 1, 0, '1', '2'},
        {5, 1, 4, '0', '0'},   // other variants leave both names
        {5, 0, 3, '0', '0'},   // round 1: the names as built
        {41, 1, 3, '0', '0'},  // chapter 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("stage " + std::to_string(c.stage) + " round " + std::to_string(c.round) + " variant " +
                     std::to_string(c.variant));
        StageRig rig(stage_with_files(c.stage), 3, campaign(static_cast<std::uint8_t>(c.stage), c.round, c.variant));
        mr::BootImage& b = rig.boot();
        mr::stage_setup(b, 1);

        EXPECT_EQ(b.read16(mr::kEeStageNumber), c.stage);
        EXPECT_EQ(name_at(b, mr::stage_ee::kIndexName), StageFixture::index_file_name(c.stage, c.index_digit));
        EXPECT_EQ(name_at(b, mr::stage_ee::kAiDataName), StageFixture::ai_file_name(c.stage, c.ai_digit));
    }
}

TEST(StageSetup, LoadsTheFourFilesCopiesTheFieldBlockAndLogsTheirAddresses) {
    StageFixture stage = stage_with_files(5);
    StageRig rig(stage, 3, campaign(5, 1, 3));
    mr::BootImage& b = rig.boot();
    b.write8(mr::stage_ee::kSetupCounter, 255);
    mr::stage_setup(b, 1);

    EXPECT_EQ(b.read8(mr::stage_ee::kSetupCounter), 0);  // wraps at 256
    EXPECT_EQ(b.read8(mr::kEeStageType), 1);
    const std::uint32_t index = b.read32(0x3A8808), field = b.read32(0x3A880C), ai = b.read32(0x3A8814),
                        table = b.read32(0x3A8810);
    EXPECT_EQ(mr::test::ee_bytes(b, index + 0x20, 16),
              std::vector<std::uint8_t>({'s', 't', 'a', 'g', 'e', 's', '/', 'f', 'i', 'e', 'l', 'd', '.', 'f', 'l', 'd'}));
    expect_file(b, 0x3A880C, stage.field_file());
    expect_file(b, 0x3A8810, std::vector<std::uint8_t>(0x40, 0x5A));
    EXPECT_EQ(mr::test::heap_tag(b, index), 3);
    EXPECT_EQ(mr::test::heap_tag(b, ai), 3);
    EXPECT_EQ(mr::test::ee_bytes(b, ai + b.read32(ai), 5),
              std::vector<std::uint8_t>(StageFixture::kAiBytes.begin(), StageFixture::kAiBytes.end()));
    // Loaded from the bottom, in the order index, field, AI data, table.
    EXPECT_LT(index, field);
    EXPECT_LT(field, ai);
    EXPECT_LT(ai, table);

    // The field block: words +0x00..+0x5B, +0x5C..+0x6F and +0x74..+0xD3; the byte +0x70 as a u16.
    const auto block = [](std::uint32_t from, std::uint32_t n) {
        std::vector<std::uint8_t> v;
        for (std::uint32_t i = 0; i < n; ++i) v.push_back(StageFixture::field_block_byte(from + i));
        return v;
    };
    EXPECT_EQ(mr::test::ee_bytes(b, 0x310D10, 0x5C), block(0, 0x5C));
    // (0x310CA8..0x310CAA are the fog colour, which the map build sets afterwards.)
    EXPECT_EQ(mr::test::ee_bytes(b, 0x310C98, 0x10), block(0x5C, 0x10));
    EXPECT_EQ(b.read8(0x310CAB), StageFixture::field_block_byte(0x6F));
    EXPECT_EQ(b.read16(0x3A881A), StageFixture::field_block_byte(0x70));
    EXPECT_EQ(mr::test::ee_bytes(b, 0x310CB0, 0x60), block(0x74, 0x60));
    EXPECT_EQ(b.read8(0x310D6C), 0);  // nothing past the 23 words
    // p0 | p1 << 8 | p2 << 16 | (p3 & 0x1F) << 24 | (p4 & 7) << 29
    EXPECT_EQ(b.read32(0x3A86A8), 0x11u | 0x22u << 8 | 0x33u << 16 | 0x05u << 24 | 0x6u << 29);

    const std::string line = "stage files: index " + StageFixture::index_file_name(5, '2') + " " +
                             mr::hex32_text(index) + ", field stages/field.fld " + mr::hex32_text(field) +
                             ", AI data " + StageFixture::ai_file_name(5, '3') + " " + mr::hex32_text(ai) +
                             ", stage table stages/table.stb " + mr::hex32_text(table);
    const std::vector<std::string>& lines = rig.log_lists().lines;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1);
    // Type 1 builds the map after the files.
    EXPECT_NE(b.read32(mr::world_ee::kMap), 0u);
}

// The AI data file's name goes, with its NUL, into a 24-byte buffer before the fog block: an index
// file whose name runs on past it, or past the index file's end, is refused naming the index file,
// and the fog block copied from the field file just before stays as it was.
TEST(StageSetup, AnAiDataNameThatOutgrowsItsBufferOrItsFileIsRefused) {
    const std::string index_name = StageFixture::index_file_name(5, '0');
    const std::string label = mr::archive_file_label(index_name);
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&, std::size_t name)> damage;
        // The refusal's text, given the name's offset and the index file's size (a name that runs
        // to the file's end is refused with its NUL, one byte past it).
        std::function<std::string(std::size_t name, std::size_t size)> refusal;
    };
    const Case cases[] = {
        {"a name of 38 letters",  // its NUL and the stage table's name after it taken for letters
         [](std::vector<std::uint8_t>& f, std::size_t name) { f[name + 21] = 'X'; },
         [&](std::size_t name, std::size_t) {
             return "AI data file name at offset " + std::to_string(name) + " (39 bytes) of " + label +
                    " is longer than its 24-byte buffer";
         }},
        {"a name without its NUL up to the file's end",
         [](std::vector<std::uint8_t>& f, std::size_t name) { std::fill(f.begin() + static_cast<std::ptrdiff_t>(name), f.end(), 'A'); },
         [&](std::size_t name, std::size_t size) {
             return "AI data file name at offset " + std::to_string(name) + " (" + std::to_string(size - name + 1) +
                    " bytes) lies outside " + label + " (" + std::to_string(size) + " bytes)";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t name = 0, size = 0;
        StageRig rig(stage_with_files(5), 3, campaign(5, 0, 0), [&](mr::test::CdaArchiveBuilder& archive) {
            std::vector<std::uint8_t> index = archive.file_bytes(index_name);
            name = index[mr::stage_index::kAiDataName];  // the offset word's low byte
            size = index.size();
            ASSERT_EQ(std::string(index.begin() + static_cast<std::ptrdiff_t>(name), index.begin() + static_cast<std::ptrdiff_t>(name) + 21),
                      StageFixture::ai_file_name(5, '0'));
            c.damage(index, name);
            archive.overwrite(index_name, index);
        });
        mr::BootImage& b = rig.boot();
        try {
            mr::stage_setup(b, 1);
            ADD_FAILURE() << "set up";
        } catch (const mr::GameFileError& e) {
            EXPECT_EQ(e.file(), label);
            EXPECT_EQ(std::string(e.what()).rfind(c.refusal(name, size), 0), 0u) << e.what();
        }
        EXPECT_EQ(mr::test::ee_bytes(b, mr::stage_ee::kAiDataName, mr::stage_ee::kAiDataNameRoom),
                  std::vector<std::uint8_t>(mr::stage_ee::kAiDataNameRoom, 0));
        std::vector<std::uint8_t> fog;
        for (std::uint32_t i = 0; i < 0x14; ++i) fog.push_back(StageFixture::field_block_byte(0x5C + i));
        EXPECT_EQ(mr::test::ee_bytes(b, mr::bone_draw_ee::kFogBlock, 0x14), fog);
        EXPECT_EQ(mr::test::heap_walk_fault(b), "");
    }
}

TEST(StageSetup, TheStagesFilesCarryTheAiSetUpAndTheRoutes) {
    StageFixture stage = stage_with_files(5);
    StageRig rig(stage, 3, campaign(5, 0, 0));
    mr::BootImage& b = rig.boot();
    mr::stage_setup(b, 1);
    b.write32(mr::world_ee::kCommandArray, b.alloc_zeroed(120 * 32, 16, 3));
    b.write32(mr::world_ee::kAuxArray, b.alloc_zeroed(120 * 60, 16, 3));
    b.write16(mr::world_ee::kGroupCount, 4);
    mr::ai_setup(b);
    const std::vector<std::string>& lines = rig.log_lists().lines;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("AI: squads 0x", 0), 0u) << lines.back();
    // Both routes indexed; player squad 0's row holds area 0 slot 0's choice, route 0 from (2, 3).
    EXPECT_EQ(b.read16(b.read32(0x3A9358)), 2u);
    EXPECT_EQ(b.read16(0x377B50 + 4), 3u);
    EXPECT_EQ(b.read16(0x3755D0), 2u);
    EXPECT_EQ(b.read16(0x3755D0 + 2), 3u);
    EXPECT_EQ(b.read16(0x377B50 + 16 + 4), 2u);  // area 1 slot 1: route 1
    EXPECT_EQ(b.read16(0x376250), 4u);
}

TEST(StageSetup, ProgramsTakeTheirStageAndTurnStatusOneIntoThree) {
    struct Case {
        std::uint8_t status;
        std::uint8_t after;
    };
    for (const Case c : {Case{1, 3}, Case{0, 0}, Case{2, 3}}) {
        mr::test::FrontEndData data = campaign(0, 0, 0);
        data.put8(mr::kEeProgramNumber, 7);
        data.put8(mr::kEeProgramStages + 7, 5);
        data.put8(mr::kEeProgramStates + 7, c.status);
        StageRig rig(stage_with_files(5), 3, data);
        mr::BootImage& b = rig.boot();
        mr::stage_setup(b, 2);
        EXPECT_EQ(b.read16(mr::kEeStageNumber), 5);
        EXPECT_EQ(b.read8(mr::kEeProgramStates + 7), c.after) << int(c.status);
        EXPECT_EQ(b.read8(mr::kEeStageType), 2);
        EXPECT_NE(b.read32(mr::world_ee::kMap), 0u);
    }
}

TEST(StageSetup, OtherTypesLoadTheCurrentStageWithoutAMap) {
    mr::test::FrontEndData data = campaign(9, 0, 0);  // the mission's stage byte is not used
    StageRig rig(stage_with_files(5), 3, data);
    mr::BootImage& b = rig.boot();
    b.write16(mr::kEeStageNumber, 5);
    b.write8(mr::stage_ee::kSetupCounter, 6);
    mr::stage_setup(b, 0);
    EXPECT_EQ(b.read16(mr::kEeStageNumber), 5);
    EXPECT_EQ(b.read8(mr::stage_ee::kSetupCounter), 7);
    EXPECT_EQ(b.read8(mr::kEeStageType), 0);
    EXPECT_NE(b.read32(0x3A8810), 0u);
    EXPECT_EQ(b.read32(mr::world_ee::kMap), 0u);
    EXPECT_TRUE(rig.log.created.empty());
}

TEST(StageSetup, DrawBufferConstantsLeaveTheirNoteOnEveryCall) {
    StageRig rig(stage_with_files(5));
    mr::BootImage& b = rig.boot();
    mr::draw_buffer_constants(b);
    mr::draw_buffer_constants(b);
    const std::uint32_t words[] = {336, 88, 24, 152, 216, 280};
    for (std::uint32_t i = 0; i < 6; ++i) EXPECT_EQ(b.read32(0x3A8710 + 4 * i), words[i]) << i;
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(b.read_float(0x30C420 + 4 * i), 1.0f) << i;
    const std::vector<std::string>& notes = rig.log_lists().notes;
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], notes[1]);
    EXPECT_EQ(notes[0],
              "FUN_00158370: only the draw-buffer constants and DAT_0030c420.. = 1.0 are applied (FUN_0015ca08 / "
              "FUN_0015bf18 / FUN_0015bf60 / FUN_0015b970 / FUN_0015c1a0 / FUN_00144680 / FUN_00157220 not "
              "translated)");
}

TEST(StageSetup, MissingFilesPassTheLoaderErrorOut) {
    StageRig rig(stage_with_files(6), 3, campaign(5, 0, 0));
    EXPECT_THROW(
        {
            try {
                mr::stage_setup(rig.boot(), 1);
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), "CDA.PAK has no entry " + StageFixture::index_file_name(5, '0'));
                throw;
            }
        },
        std::runtime_error);
}

TEST(StageSetup, TheFrontEndRunsItWithoutATableEntryAndOtherwiseCallsTheEntry) {
    StageRig rig(stage_with_files(5), 3, campaign(5, 1, 2));
    mr::Game& game = *rig.game->game;
    mr::FrontEnd fe = rig.game->fe();
    mr::PremissionServices table;  // no stage_setup entry
    game.services = &table;
    fe.stage_setup(1);
    mr::BootImage& b = rig.boot();
    EXPECT_EQ(name_at(b, mr::stage_ee::kIndexName), StageFixture::index_file_name(5, '1'));
    EXPECT_EQ(name_at(b, mr::stage_ee::kAiDataName), StageFixture::ai_file_name(5, '2'));
    EXPECT_NE(b.read32(mr::world_ee::kMap), 0u);
    for (const std::string& note : game.notes()) EXPECT_EQ(note.find("not ported"), std::string::npos) << note;

    // A filled entry takes the call; the set-up does not run.
    int calls = 0;
    table.stage_setup = [&calls](const mr::FrontEnd&, std::int32_t type) { calls += type; };
    const std::uint8_t counter = b.read8(mr::stage_ee::kSetupCounter);
    fe.stage_setup(2);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(b.read8(mr::stage_ee::kSetupCounter), counter);
    game.services = nullptr;
}

}  // namespace
