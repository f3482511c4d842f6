// The mission boot holds the stage files' words that the mission reads through its own copy of EE
// RAM (the index file's stage epilogue names at +4 and music cues' two block numbers at +8, and, for
// a stage with an epilogue, the field file's three epilogue camera sets) to their files, and the cue
// block numbers to their tables, before it builds anything: a damaged file is refused with the file
// named, whether or not the story scenes (and with them the epilogue's models) are skipped.
#include "game/machine/game_file_error.hpp"
#include "game/mission/boot/map_build.hpp"
#include "game/mission/boot/stage_setup.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "tests/support/boot_driver_rig.hpp"
#include "tests/support/le_bytes.hpp"
#include "tests/support/stage_fixture.hpp"
#include "tests/support/stage_index_builder.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace mr {
namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string kIndexName = test::StageFixture::index_file_name(5, '0');
const std::string kLabel = kIndexName + " in CDA.PAK";
const std::string kFieldName = "stages/field.fld";
const std::string kFieldLabel = kFieldName + " in CDA.PAK";

// Three epilogue names of five bytes, the last NUL the file's last byte; cue blocks 3 and 4.
test::StageIndexBuilder index_builder() {
    test::StageIndexBuilder index;
    index.field_name = kFieldName;
    index.ai_data_name = "stages/ai/stg05/a0.ai";
    index.stage_table_name = "stages/table.stb";
    index.cue_blocks = {3, 4};
    index.epilogue_names = {"ep/aa", "ep/bb", "ep/cc"};
    return index;
}

// A field file whose header words locate the map number, the background choice and four camera
// sets (the mission's, then epilogue variants 0..2) laid one after another, the last ending at the
// file's end; each set's bytes are its number times 16 plus its byte's place.
Bytes field_file() {
    constexpr std::uint32_t kHeader = 24, kSet = static_cast<std::uint32_t>(stage_field::kCameraSetBytes);
    Bytes f(kHeader + 4 * kSet, 0);
    test::put_le32(f, 0, kHeader);
    test::put_le32(f, 4, kHeader + 1);
    for (std::uint32_t k = 0; k < 4; ++k) {
        test::put_le32(f, stage_field::kMissionCameraSet + 4 * k, kHeader + k * kSet);
        for (std::uint32_t i = 0; i < kSet; ++i) f[kHeader + k * kSet + i] = static_cast<std::uint8_t>(16 * k + i);
    }
    return f;
}

// A Game with the stand-in load whose stage index is `file` (and field file `field`, when given),
// loaded into the heap as the stage set-up loads them.
struct IndexRig {
    test::BootDriverRig rig;
    IndexRig(const Bytes& file, bool story_skipped, const Bytes& field = {})
        : rig(options(story_skipped), {}, archive(file, field)) {
        BootImage& b = rig.game->boot();
        b.write32(flow_ee::kStageIndex, b.loader.load(kIndexName));
        if (!field.empty()) b.write32(map_ee::kFieldFile, b.loader.load(kFieldName));
    }
    static GameOptions options(bool story_skipped) {
        GameOptions o;
        o.message_scenes = !story_skipped;
        return o;
    }
    static test::CdaArchiveBuilder archive(const Bytes& file, const Bytes& field) {
        test::CdaArchiveBuilder a = test::BootDriverRig::default_archive();
        a.add(kIndexName, file);
        if (!field.empty()) a.add(kFieldName, field);
        return a;
    }
};

std::string outside(const std::string& what, std::int64_t offset, std::uint64_t length, std::size_t size,
                    const std::string& label = kLabel) {
    return what + " at offset " + std::to_string(offset) + " (" + std::to_string(length) + " bytes) lies outside " +
           label + " (" + std::to_string(size) + " bytes)";
}

// The boot's refusal of a mission over these files (the heap's blocks and the load untouched), or
// "<no error>" and the booted mission's presence.
struct BootOutcome {
    std::string refusal = "<no error>", named;
    bool mission = false;
};
BootOutcome boot_mission(IndexRig& r) {
    Game& game = *r.rig.game;
    const std::vector<std::uint32_t> blocks = game.boot().heap.blocks_in_use();
    BootOutcome o;
    try {
        game.mission_boot(0);
    } catch (const GameFileError& e) {
        o.refusal = e.what();
        o.named = e.file();
        EXPECT_TRUE(r.rig.seen.empty()) << "the load ran";
        EXPECT_EQ(game.boot().heap.blocks_in_use(), blocks);
    }
    o.mission = game.mission() != nullptr;
    return o;
}

TEST(StageIndex, ADamagedIndexFileIsRefusedBeforeTheMissionIsBuilt) {
    const Bytes whole = index_builder().bytes();
    const std::uint32_t names = test::get_le32(whole, stage_index::kEpilogueNames);
    const std::uint32_t cues = test::get_le32(whole, stage_index::kMusicCues);
    const std::size_t size = whole.size();
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        std::string refusal;
    };
    const Case cases[] = {
        {"the names' offset points at the file's end",
         [&](Bytes& f) { test::put_le32(f, stage_index::kEpilogueNames, static_cast<std::uint32_t>(size)); },
         outside("stage epilogue names", static_cast<std::int64_t>(size), 1, size)},
        {"the names' offset points before the file",
         [](Bytes& f) { test::put_le32(f, stage_index::kEpilogueNames, 0xFFFFFFF0u); },
         outside("stage epilogue names", -16, 1, size)},
        {"the third name's NUL is cut off",
         [](Bytes& f) { f.pop_back(); },
         outside("stage epilogue name 2", static_cast<std::int64_t>(size) - 1, 1, size - 1)},
        {"the second name starts past the file's end",
         [&](Bytes& f) { f.resize(names + 6); },
         outside("stage epilogue name 1", names + 6, 1, names + 6)},
        {"the cue numbers' offset leaves two of their four bytes in the file",
         [&](Bytes& f) { test::put_le32(f, stage_index::kMusicCues, static_cast<std::uint32_t>(size - 2)); },
         outside("music cue block numbers", static_cast<std::int64_t>(size) - 2, 4, size)},
        {"set 0's block number is the first past its table",
         [&](Bytes& f) { test::put_le16(f, cues, 27); },
         "music cue set 0 block number 27 at offset " + std::to_string(cues) + " of " + kLabel +
             " lies outside the set's table (27 blocks)"},
        {"set 0's block number is negative",
         [&](Bytes& f) { test::put_le16(f, cues, 0xFFFF); },
         "music cue set 0 block number -1 at offset " + std::to_string(cues) + " of " + kLabel +
             " lies outside the set's table (27 blocks)"},
        {"set 1's block number is the first past its table",
         [&](Bytes& f) { test::put_le16(f, cues + 2, 23); },
         "music cue set 1 block number 23 at offset " + std::to_string(cues + 2) + " of " + kLabel +
             " lies outside the set's table (23 blocks)"},
        {"set 1's block number is the lowest s16",
         [&](Bytes& f) { test::put_le16(f, cues + 2, 0x8000); },
         "music cue set 1 block number -32768 at offset " + std::to_string(cues + 2) + " of " + kLabel +
             " lies outside the set's table (23 blocks)"},
    };
    for (const Case& c : cases) {
        for (const bool story_skipped : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (story_skipped ? ", story skipped" : ", story shown"));
            Bytes file = whole;
            c.damage(file);
            IndexRig r(file, story_skipped);
            const BootOutcome o = boot_mission(r);
            EXPECT_EQ(o.refusal, c.refusal);
            EXPECT_EQ(o.named, kLabel);
            EXPECT_FALSE(o.mission);
        }
    }
}

// Words that lie wholly inside the file, and block numbers at the ends of their tables, are taken.
TEST(StageIndex, AWholeIndexFileBootsTheMission) {
    const struct {
        const char* what;
        std::array<std::int16_t, 2> cue_blocks;
        std::vector<std::string> names;
    } cases[] = {
        {"three names ending at the file's end", {3, 4}, {"ep/aa", "ep/bb", "ep/cc"}},
        {"the last block of each table", {26, 22}, {"ep/aa", "ep/bb", "ep/cc"}},
        {"the first block of each table, no epilogue", {0, 0}, {}},
    };
    for (const auto& c : cases) {
        for (const bool story_skipped : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (story_skipped ? ", story skipped" : ", story shown"));
            test::StageIndexBuilder index = index_builder();
            index.cue_blocks = c.cue_blocks;
            index.epilogue_names = c.names;
            IndexRig r(index.bytes(), story_skipped);
            r.rig.game->mission_boot(0);
            EXPECT_NE(r.rig.game->mission(), nullptr);
        }
    }
}

// A stage with an epilogue plays the camera set of the variant its scripts choose (0..2), copied from
// the field file in the mission: each variant's set must lie wholly inside the field file. A stage
// without an epilogue never reads them.
TEST(StageIndex, AnEpiloguesCameraSetsAreHeldToTheFieldFile) {
    const Bytes whole = field_file();
    const std::size_t size = whole.size();
    const std::uint64_t set = stage_field::kCameraSetBytes;
    const auto word = [](std::uint32_t a) { return stage_field::kEpilogueCameraSets + 4 * a; };
    const auto part = [&](std::uint32_t a) { return "stage file part at header word " + std::to_string(word(a)); };
    const struct Case {
        const char* what;
        bool epilogue;
        std::function<void(Bytes&)> damage;
        std::string refusal;  // empty: the mission boots
    } cases[] = {
        {"every set inside, the last at the file's end", true, [](Bytes&) {}, ""},
        {"variant 0's set starts before the file", true, [&](Bytes& f) { test::put_le32(f, word(0), 0xFFFFFFF0u); },
         outside(part(0), -16, set, size, kFieldLabel)},
        {"variant 1's set runs one byte past the file's end", true,
         [&](Bytes& f) { test::put_le32(f, word(1), static_cast<std::uint32_t>(size - set + 1)); },
         outside(part(1), static_cast<std::int64_t>(size - set + 1), set, size, kFieldLabel)},
        {"the file loses its last byte: variant 2's set runs past it", true, [](Bytes& f) { f.pop_back(); },
         outside(part(2), static_cast<std::int64_t>(size - set), set, size - 1, kFieldLabel)},
        {"no epilogue: the sets are never read", false,
         [&](Bytes& f) {
             for (std::uint32_t a = 0; a < 3; ++a) test::put_le32(f, word(a), 0xFFFFFFF0u);
         },
         ""},
    };
    for (const Case& c : cases) {
        for (const bool story_skipped : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (story_skipped ? ", story skipped" : ", story shown"));
            test::StageIndexBuilder index = index_builder();
            if (!c.epilogue) index.epilogue_names.clear();
            Bytes field = whole;
            c.damage(field);
            IndexRig r(index.bytes(), story_skipped, field);
            const BootOutcome o = boot_mission(r);
            if (c.refusal.empty()) {
                EXPECT_EQ(o.refusal, "<no error>");
                EXPECT_TRUE(o.mission);
            } else {
                EXPECT_EQ(o.refusal, c.refusal);
                EXPECT_EQ(o.named, kFieldLabel);
                EXPECT_FALSE(o.mission);
            }
        }
    }
}

}  // namespace
}  // namespace mr
