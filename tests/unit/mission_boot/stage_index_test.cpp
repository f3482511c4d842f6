// The mission boot holds the stage index file's words that the mission reads through its own copy
// of EE RAM (the stage epilogue's names at +4, the music cues' two block numbers at +8) to the file,
// and the cue block numbers to their tables, before it builds anything: a damaged index file is
// refused with the file named, whether or not the story scenes (and with them the epilogue's
// models) are skipped.
#include "game/machine/game_file_error.hpp"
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

// Three epilogue names of five bytes, the last NUL the file's last byte; cue blocks 3 and 4.
test::StageIndexBuilder index_builder() {
    test::StageIndexBuilder index;
    index.field_name = "stages/field.fld";
    index.ai_data_name = "stages/ai/stg05/a0.ai";
    index.stage_table_name = "stages/table.stb";
    index.cue_blocks = {3, 4};
    index.epilogue_names = {"ep/aa", "ep/bb", "ep/cc"};
    return index;
}

// A Game with the stand-in load whose stage index is `file`, loaded into the heap as the stage
// set-up loads it.
struct IndexRig {
    test::BootDriverRig rig;
    IndexRig(const Bytes& file, bool story_skipped) : rig(options(story_skipped), {}, archive(file)) {
        BootImage& b = rig.game->boot();
        b.write32(flow_ee::kStageIndex, b.loader.load(kIndexName));
    }
    static GameOptions options(bool story_skipped) {
        GameOptions o;
        o.message_scenes = !story_skipped;
        return o;
    }
    static test::CdaArchiveBuilder archive(const Bytes& file) {
        test::CdaArchiveBuilder a = test::BootDriverRig::default_archive();
        a.add(kIndexName, file);
        return a;
    }
};

std::string outside(const std::string& what, std::int64_t offset, std::uint32_t length, std::size_t size) {
    return what + " at offset " + std::to_string(offset) + " (" + std::to_string(length) + " bytes) lies outside " +
           kLabel + " (" + std::to_string(size) + " bytes)";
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
            Game& game = *r.rig.game;
            const std::vector<std::uint32_t> blocks = game.boot().heap.blocks_in_use();
            std::string refusal = "<no error>", named;
            try {
                game.mission_boot(0);
            } catch (const GameFileError& e) {
                refusal = e.what();
                named = e.file();
            }
            EXPECT_EQ(refusal, c.refusal);
            EXPECT_EQ(named, kLabel);
            EXPECT_EQ(game.mission(), nullptr);
            EXPECT_TRUE(r.rig.seen.empty()) << "the load ran";
            EXPECT_EQ(game.boot().heap.blocks_in_use(), blocks);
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

}  // namespace
}  // namespace mr
