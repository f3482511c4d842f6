// The mission boot driver with a stand-in load: budget levels, the free-heap judgement, the
// retries on heap exhaustion with and without mission edits, the rollback between attempts, the
// mission edits log and the hand-over of the accepted mission.
#include "game/frontend/premission_services.hpp"
#include "game/frontend/randomizer_settings.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world.hpp"
#include "tests/support/boot_driver_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace mr {
namespace {

using test::BootAttemptStep;
using test::BootDriverRig;

// One switch drives both the randomizer and its enemy rolls, so a test has either the full ladder
// of budget levels or none of it. The stats path matters to the edits tests because
// mission_edits_log.txt is expected in the same folder; tests that don't read that log leave the
// path empty.
GameOptions rolls(bool on, const std::filesystem::path& stats = {}) {
    GameOptions o;
    o.randomizer.enabled = on;
    o.randomizer.enemies = on;
    o.randomizer.stats_path = stats;
    return o;
}

// Binary mode keeps line endings as they are on disk, so the log comparisons are byte for byte. A
// file that can't be opened gives an empty string rather than an error, so a missing log shows up
// as a text mismatch.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The %L is filled in by with_level. The 1023 belongs to the case with 0xFFFF0 bytes free: 1048560
// / 1024 is 1023.98, and the message carries the whole kilobytes, rounded down.
const std::string kTooTight1023 =
    "randomizer: the mission boot at level %L was too tight (only 1023 KB of heap left); again with fewer "
    "enemy models";

// Takes the text by value so the shared template stays unchanged for the next level. The text must
// contain %L: without it find returns npos and replace throws std::out_of_range. The first %L is
// the one replaced.
std::string with_level(std::string text, int level) {
    text.replace(text.find("%L"), 2, std::to_string(level));
    return text;
}

// With the rolls off there is no lower level to fall back to, so the boot goes straight to roll
// mode 2 with budget 0. The script leaves just 4 KB (0x1000) free, far under what the earlier
// levels demand with rolls on, and the attempt is still accepted.
TEST(BootDriver, RollsOffMakeOneAttemptAtTheLastLevel) {
    BootDriverRig rig(rolls(false));
    rig.script = {BootAttemptStep{}.leaving(0x1000)};
    rig.game->mission_boot(0);

    ASSERT_EQ(rig.seen.size(), 1u);
    EXPECT_EQ(rig.seen[0].roll_mode, 2);
    EXPECT_EQ(rig.seen[0].roll_budget, 0u);
    EXPECT_EQ(rig.count_messages("randomizer:"), 0u) << "no level line without the rolls";
    EXPECT_EQ(rig.game->boot().attempt_class, 0) << "roll mode rests at 0 after the boot";
    EXPECT_EQ(rig.game->phase(), kPhaseMission);
    ASSERT_NE(rig.game->mission(), nullptr);
    EXPECT_EQ(rig.game->messages().back(), "mission started: stage 5, 6 units");
    EXPECT_EQ(rig.game->boot_count(), 1);
}

// Pins the acceptance limit from both sides. Exactly 1 MiB free (0x100000) passes at level 0,
// while 16 bytes less (0xFFFF0) is refused at levels 0 to 4. The budgets go 16, 8, 4, 2 MiB and
// then 0; levels 4 and 5 share budget 0 and differ in roll mode, 1 against 2. Level 5 takes the
// same 1023 KB that the others refused, since no level follows it.
TEST(BootDriver, FreeHeapDecidesEachLevel) {
    const struct {
        std::uint32_t free;
        std::vector<std::uint64_t> budgets;  // of each attempt
        std::vector<std::int32_t> modes;
        std::vector<std::string> lines;  // the "randomizer:" lines in order
    } cases[] = {
        {0x100000, {0x1000000}, {0}, {"randomizer: mission boot at level 0, 1024 KB of heap left"}},
        {0xFFFF0,
         {0x1000000, 0x800000, 0x400000, 0x200000, 0, 0},
         {0, 1, 1, 1, 1, 2},
         {with_level(kTooTight1023, 0), with_level(kTooTight1023, 1), with_level(kTooTight1023, 2),
          with_level(kTooTight1023, 3), with_level(kTooTight1023, 4),
          "randomizer: mission boot at level 5, 1023 KB of heap left"}},
    };
    for (const auto& c : cases) {
        BootDriverRig rig(rolls(true));
        // One scripted step has to serve the whole case: the second case expects six attempts, all
        // finding the same amount of free heap.
        rig.script = {BootAttemptStep{}.leaving(c.free)};
        // Messages already present before the boot are skipped by starting the scan at this index,
        // so the comparison covers this boot's lines and their order.
        const std::size_t before = rig.game->messages().size();
        rig.game->mission_boot(0);
        ASSERT_EQ(rig.seen.size(), c.budgets.size()) << c.free;
        for (std::size_t i = 0; i < rig.seen.size(); ++i) {
            EXPECT_EQ(rig.seen[i].roll_budget, c.budgets[i]) << c.free << " attempt " << i;
            EXPECT_EQ(rig.seen[i].roll_mode, c.modes[i]) << c.free << " attempt " << i;
        }
        std::vector<std::string> lines;
        for (std::size_t i = before; i < rig.game->messages().size(); ++i)
            if (rig.game->messages()[i].starts_with("randomizer:")) lines.push_back(rig.game->messages()[i]);
        EXPECT_EQ(lines, c.lines) << c.free;
        EXPECT_EQ(rig.game->phase(), kPhaseMission);
    }
}

// Replaces the scripted load with one that dirties everything an attempt can touch: heap, EE RAM,
// the log sink and the randomizer lines. Two attempts fail and the third is accepted, so anything
// left over from a failed one would show in the recorded values or in the message counts.
TEST(BootDriver, EachRetryStartsFromTheImageTheBootFound) {
    BootDriverRig rig(rolls(true));
    BootImage& b = rig.game->boot();
    b.randomizer_lines = {};
    const std::uint32_t free_before = b.heap.free_bytes();
    std::vector<std::uint32_t> free_seen;
    std::vector<std::uint32_t> marker_seen;
    rig.game->mission_load_step = [&](Game& g) {
        BootImage& boot = g.boot();
        // The readings come before the writes below, so they show the state the attempt was handed
        // and not what it did itself.
        free_seen.push_back(boot.heap.free_bytes());
        marker_seen.push_back(boot.read32(0x300000));
        boot.write32(0x300000, 0xDEADBEEF);
        boot.log_sink->lines.push_back("attempt line");
        boot.randomizer_lines.push_back("rolled");
        // This attempt's reading is already in the vector, so the size is 1, 2 and 3 on the three
        // attempts: the first two throw and the third goes on to leave 2 MiB free, enough to be
        // accepted.
        if (free_seen.size() < 3) {
            // Takes heap before failing, so the next attempt's free_bytes would be lower if the
            // heap were not restored.
            boot.alloc(0x1000, 16, 3);
            throw std::runtime_error("heap exhausted: 64 bytes, tag 3");
        }
        BootDriverRig::leave_free(boot, 0x200000);
    };
    const std::size_t before = rig.game->messages().size();
    rig.game->mission_boot(0);

    ASSERT_EQ(free_seen.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(free_seen[i], free_before) << "attempt " << i << ": the heap is put back";
        EXPECT_EQ(marker_seen[i], 0u) << "attempt " << i << ": EE RAM is put back";
    }
    // The failed attempts' log lines and randomizer lines went with them.
    EXPECT_EQ(rig.count_messages("boot: attempt line"), 1u);
    // The load step pushed "rolled" three times. A count of one means the two failed attempts'
    // lines were discarded, not merely printed late.
    EXPECT_EQ(rig.count_messages("randomizer: rolled"), 1u);
    EXPECT_EQ(rig.count_messages("randomizer: the mission boot at level"), 2u);
    // The text in brackets is the exception's own message, where a boot that loaded but left too
    // little heap gives the kilobytes left instead.
    EXPECT_EQ(
        rig.game->messages()[before],
        "randomizer: the mission boot at level 0 was too tight (heap exhausted: 64 bytes, tag 3); again with "
        "fewer enemy models");
}

// While a lower level remains, running out of heap is answered by stepping down a level, just like
// a tight heap, and the edits stay in. All four attempts apply e1, yet the log holds it once with
// a count of 1, so the edits of the abandoned attempts must be rolled back as well.
TEST(BootDriver, HeapExhaustedBeforeTheLastLevelKeepsTheEdits) {
    test::TempDir logs{"edits"};
    BootDriverRig rig(rolls(true, logs.path() / "mission_stats.txt"));
    // The first two attempts are too tight, the third (level 2) runs out of heap, the fourth fits.
    rig.script = {BootAttemptStep{}.leaving(0x1000).editing({"e1"}),
                  BootAttemptStep{}.leaving(0x1000).editing({"e1"}),
                  BootAttemptStep{}.throwing("heap exhausted: 16 bytes, tag 9").editing({"e1"}),
                  BootAttemptStep{}.leaving(0x200000).editing({"e1"})};
    rig.game->mission_boot(0);

    ASSERT_EQ(rig.seen.size(), 4u);
    EXPECT_EQ(rig.seen[3].roll_budget, 0x200000u) << "level 3";
    EXPECT_TRUE(rig.seen[3].edits_allowed) << "no edits dropped before the last level";
    EXPECT_EQ(rig.count_messages("mission edit:"), 0u);
    EXPECT_EQ(read_text(logs.path() / "mission_edits_log.txt"),
              "== round 1 mission 0: 1 edit applied\n  e1\n");
}

TEST(BootDriver, HeapExhaustedAtTheLastLevelDropsTheEditsOnce) {
    const std::string out_of_memory = "  the mission ran out of memory with these edits: it was loaded without them\n";
    const struct {
        bool rolls_on;
        std::string error;
        std::string message;
        std::string log_line;  // the edits log's last line: why the edits were dropped
    } cases[] = {
        {true, "heap exhausted: 32 bytes, tag 5",
         "mission edit: the mission ran out of memory with the edits (heap exhausted: 32 bytes, tag 5); "
         "loaded again without them",
         out_of_memory},
        {false, "heap exhausted loading x.bin",
         "mission edit: the mission ran out of memory with the edits (heap exhausted loading x.bin); loaded "
         "again without them",
         out_of_memory},
        {false, "CDA.PAK has no entry edits/missing.mfb",
         "mission edit: the mission did not load with the edits (CDA.PAK has no entry edits/missing.mfb); "
         "loaded again without them",
         "  an edit names a file the disc lacks (CDA.PAK has no entry edits/missing.mfb): it was loaded "
         "without them\n"},
    };
    for (const auto& c : cases) {
        test::TempDir logs{"edits"};
        BootDriverRig rig(rolls(c.rolls_on, logs.path() / "mission_stats.txt"));
        // The round is stored from zero and the log prints it plus one, so 1 here becomes "round
        // 2" in the expected text. The mission number is printed as stored, 4.
        rig.game->boot().write8(kEeRoundNumber, 1);
        rig.game->boot().write8(kEeMissionNumber, 4);
        // With rolls on, levels 0 to 4 must first be refused for leaving 4 KB, so that the error
        // strikes at level 5: 5 + 2 = 7 attempts in all. With rolls off the first attempt is
        // already the last level, which makes 2.
        const std::size_t levels_before = c.rolls_on ? 5 : 0;
        rig.script.assign(levels_before, BootAttemptStep{}.leaving(0x1000).editing({"a", "b"}));
        rig.script.push_back(BootAttemptStep{}.throwing(c.error).editing({"a", "b"}));
        // The step still lists a and b. The log's "0 edits applied" shows that they don't count
        // once edits are disallowed.
        rig.script.push_back(BootAttemptStep{}.leaving(0x1000).editing({"a", "b"}));
        rig.game->mission_boot(0);

        ASSERT_EQ(rig.seen.size(), levels_before + 2) << c.error;
        EXPECT_EQ(rig.seen.back().roll_mode, 2) << "the same last level again";
        EXPECT_FALSE(rig.seen.back().edits_allowed);
        EXPECT_EQ(rig.count_messages(c.message), 1u) << c.error;
        EXPECT_EQ(rig.count_messages("mission edit:"), 1u) << c.error;
        // Dropping the edits holds for this one boot. If the flag stayed off, the next mission
        // would lose its edits too.
        EXPECT_EQ(rig.game->boot().mission_edits_enabled, 1) << "edits allowed again after the boot";
        EXPECT_EQ(read_text(logs.path() / "mission_edits_log.txt"), "== round 2 mission 4: 0 edits applied\n" + c.log_line)
            << c.error;
        EXPECT_EQ(rig.game->phase(), kPhaseMission);
    }
}

// Three ways in which a retry can't help. Heap exhaustion at the last level has no edits to drop;
// a missing archive entry without edits isn't cured by fewer enemy models, so even level 0 gives
// up at once; an unrelated error with an edit present isn't put down to the edit. The original
// error must reach the caller with its text unchanged, after a single attempt, and no mission may
// be left behind.
TEST(BootDriver, ErrorsWithNothingLeftToDropLeaveTheBoot) {
    const struct {
        bool rolls_on;
        std::vector<std::string> edits;
        std::string error;
    } cases[] = {
        {false, {}, "heap exhausted: 8 bytes, tag 1"},
        {true, {}, "CDA.PAK has no entry x.mfb"},
        {false, {"e"}, "stage table: bad entry"},
    };
    for (const auto& c : cases) {
        BootDriverRig rig(rolls(c.rolls_on));
        rig.script = {BootAttemptStep{}.throwing(c.error).editing(c.edits)};
        try {
            rig.game->mission_boot(0);
            ADD_FAILURE() << c.error << ": the boot absorbed it";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        EXPECT_EQ(rig.seen.size(), 1u) << c.error;
        EXPECT_EQ(rig.game->mission(), nullptr);
        EXPECT_NE(rig.game->phase(), kPhaseMission);
    }
}

// Covers none, one and several edits, including the singular "1 edit". With no edits the log file
// isn't created at all, not even with a heading.
TEST(BootDriver, EditsLogCountsTheAppliedEdits) {
    const struct {
        std::vector<std::string> edits;
        std::string text;  // empty: no file
    } cases[] = {
        {{}, ""},
        {{"unit 3 weapon 7"}, "== round 1 mission 0: 1 edit applied\n  unit 3 weapon 7\n"},
        {{"a", "b"}, "== round 1 mission 0: 2 edits applied\n  a\n  b\n"},
    };
    for (const auto& c : cases) {
        test::TempDir logs{"edits"};
        BootDriverRig rig(rolls(false, logs.path() / "mission_stats.txt"));
        rig.script = {BootAttemptStep{}.editing(c.edits)};
        rig.game->mission_boot(0);
        const std::filesystem::path log = logs.path() / "mission_edits_log.txt";
        if (c.text.empty()) {
            EXPECT_FALSE(std::filesystem::exists(log));
        } else {
            EXPECT_EQ(read_text(log), c.text);
        }
        // The lines are emptied once they are written out, so they can't appear again in a later
        // boot's entry, while the count is kept.
        EXPECT_TRUE(rig.game->boot().mission_edit_lines.empty());
        EXPECT_EQ(rig.game->boot().mission_edits_applied, static_cast<std::int32_t>(c.edits.size()))
            << "the count stays until the next boot";
    }
}

// The u8 literal makes the path from UTF-8 whatever the system's narrow code page is. The test
// itself doesn't create this subfolder; it expects the log inside it after the boot.
TEST(BootDriver, EditsLogGoesIntoANonAsciiLogsFolder) {
    test::TempDir dir{"edits"};
    const std::filesystem::path logs =
        dir.path() / std::filesystem::path(u8"journaux_\u00e9t\u00e9_\u65e5\u672c");
    BootDriverRig rig(rolls(false, logs / "mission_stats.txt"));
    rig.script = {BootAttemptStep{}.editing({"x"})};
    rig.game->mission_boot(0);
    EXPECT_EQ(read_text(logs / "mission_edits_log.txt"), "== round 1 mission 0: 1 edit applied\n  x\n");
}

// Checks what the simulation receives once an attempt is accepted: memory images, run-time block,
// archive pointer, cheats, stream slots and log lines. The cheats are switched on one at a time,
// so a mix-up between the two flags would fail.
TEST(BootDriver, AcceptedBootHandsTheMissionOver) {
    const struct {
        bool scenes;
        bool ammo, hp;  // the two cheat switches, each to its own flag
    } cases[] = {{true, false, false}, {false, true, false}, {true, false, true}};
    for (const auto& c : cases) {
        GameOptions o = rolls(false);
        o.message_scenes = c.scenes;
        o.randomizer.cheat_ammo = c.ammo;
        o.randomizer.cheat_hp = c.hp;
        BootDriverRig rig(o);
        BootImage& b = rig.game->boot();
        // A recognisable value placed before the boot, looked for later in the mission's own
        // stream slots.
        rig.game->stream_slots()[1].entry = 77;
        rig.script = {BootAttemptStep{}.logging({"stage tables: ok"})};
        // This line is in the sink before the boot starts and must not be sent out as one of the
        // boot's lines.
        b.log_sink->lines.push_back("before the boot");
        // A full copy taken after the setup and before the boot, because the boot changes ee_ram;
        // both saved images are compared with it.
        const std::vector<std::uint8_t> entry = b.ee_ram;
        rig.game->mission_boot(0);

        Simulation* sim = rig.game->mission();
        ASSERT_NE(sim, nullptr);
        EXPECT_EQ(rig.game->boot_entry_image(), entry);
        EXPECT_EQ(rig.game->pre_stage_image(), entry) << "taken when empty";
        // The run-time block: 64 KiB from the bottom of the heap, 64-aligned.
        const RunTimeBlock& block = sim->world().run_time_block;
        EXPECT_NE(block.address, 0);
        EXPECT_EQ(block.address % 64, 0);
        // The records start 0xF200 bytes into the block and the end mark lies 0x600 bytes after
        // that, at 0xF800.
        EXPECT_EQ(block.records_offset, 0xF200);
        EXPECT_EQ(block.end, block.address + 0xF800);
        EXPECT_TRUE(sim->world().epilogue_models.empty());
        EXPECT_EQ(sim->archive != nullptr, c.scenes) << "the archive pointer only with story scenes";
        EXPECT_EQ(sim->cheat_unlimited_ammo, c.ammo ? 1 : 0);
        EXPECT_EQ(sim->cheat_infinite_hp, c.hp ? 1 : 0);
        EXPECT_EQ(sim->stream_slots[1].entry, 77);
        EXPECT_EQ(sim->stream_slots_imported, 1);
        // Only the lines this boot added go out, with "boot: " ahead.
        EXPECT_EQ(rig.count_messages("boot: stage tables: ok"), 1u);
        EXPECT_EQ(rig.count_messages("boot: before the boot"), 0u);
        // The mission's memory is the booted image, the BootImage keeps it too.
        EXPECT_EQ(sim->read32(0x3A8E80), b.read32(0x3A8E80));
    }
}

TEST(BootDriver, EpilogueModelsOfTheAcceptedAttemptGoIntoTheWorld) {
    // With story scenes skipped no epilogue plays, so its models are not set up at all.
    for (const bool scenes : {true, false}) {
        test::CdaArchiveBuilder archive = BootDriverRig::default_archive();
        archive.add("ep.tmd", std::string_view("TEX_DMY,d\n"));
        GameOptions o = rolls(true);
        o.message_scenes = scenes;
        BootDriverRig rig(o, test::MissionImageBuilder{}, archive);
        BootImage& b = rig.game->boot();
        // Builds the smallest list that names a model. The word at 0x3A8808 points to 0x300000,
        // the word at 0x300004 holds the offset 0x40, and 0x300000 + 0x40 = 0x300040 is where the
        // name "ep" is written. The archive holds it as ep.tmd, while the world's map is keyed by
        // the bare name.
        b.write32(0x3A8808, 0x300000);
        b.write32(0x300004, 0x40);
        b.write_string(0x300040, "ep");
        // The first attempt is refused for leaving 4 KB and the second is accepted with 2 MiB, so
        // the models checked below come through a rollback. This needs the rolls on: without them
        // the first attempt would be taken.
        rig.script = {BootAttemptStep{}.leaving(0x1000), BootAttemptStep{}.leaving(0x200000)};
        rig.game->mission_boot(0);
        ASSERT_EQ(rig.seen.size(), 2u);
        ASSERT_NE(rig.game->mission(), nullptr);
        const auto& models = rig.game->mission()->world().epilogue_models;
        if (!scenes) {
            EXPECT_TRUE(models.empty()) << "story scenes skipped";
            continue;
        }
        ASSERT_EQ(models.size(), 1u);
        EXPECT_TRUE(models.at("ep").empty()) << "a list without model lines";
    }
}

// The roll lines go two ways: to the spoiler log as one titled block, and to the messages with
// "randomizer: " ahead. Difficulty 3 appears in the title as "Brutal".
TEST(BootDriver, EnemyRollLinesGoToTheSpoilerLog) {
    GameOptions o = rolls(true);
    o.randomizer.difficulty = 3;
    BootDriverRig rig(o);
    rig.script = {BootAttemptStep{}.leaving(0x200000).rolling({"group 4: 2 x type 9"})};
    std::vector<std::string> blocks;
    // Just the spoiler entry is filled in. With mission_boot left empty the driver itself still
    // runs, unlike in the last test of this file.
    PremissionServices services;
    services.append_spoiler_block = [&](const RandomizerSettings&, const std::string& title,
                                        const std::vector<std::string>& lines) {
        // Title and lines go into one flat list, so a single comparison checks the text, the order
        // and that the block was sent once.
        blocks.push_back(title);
        for (const std::string& l : lines) blocks.push_back(l);
    };
    rig.game->services = &services;
    rig.game->mission_boot(0);

    const std::string seed = std::to_string(rig.game->effective_seed());
    EXPECT_EQ(blocks,
              (std::vector<std::string>{"seed " + seed + ", difficulty Brutal: enemies (mission start)",
                                        "group 4: 2 x type 9"}));
    EXPECT_EQ(rig.count_messages("randomizer: group 4: 2 x type 9"), 1u);
    // Handing the lines over also empties them, so the next boot doesn't report them again.
    EXPECT_TRUE(rig.game->boot().randomizer_lines.empty());
}

// With no services installed the roll lines have nowhere to go. The boot still completes, and the
// gap is recorded as a single note.
TEST(BootDriver, SpoilerBlockWithoutTheLogIsNotedOnce) {
    BootDriverRig rig(rolls(true));
    rig.script = {BootAttemptStep{}.leaving(0x200000).rolling({"r"})};
    rig.game->mission_boot(0);
    const auto& notes = rig.game->notes();
    EXPECT_EQ(std::count(notes.begin(), notes.end(),
                         "append_spoiler_block not installed: no spoiler log is written"),
              1);
}

TEST(BootDriver, AFilledServiceEntryTakesTheBoot) {
    BootDriverRig rig(rolls(false));
    int calls = 0;
    PremissionServices services;
    services.mission_boot = [&](const FrontEnd&, std::int32_t) { ++calls; };
    rig.game->services = &services;
    rig.game->mission_boot(0);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(rig.seen.empty());
    EXPECT_EQ(rig.game->mission(), nullptr);
}

}  // namespace
}  // namespace mr
