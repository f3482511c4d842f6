/*
 * Checks a Game that has no mission running, built by GameFixture over a synthetic data folder.
 * The tests plant state through the boot image, the options or the setters, then call an accessor
 * or tick() and compare the result with the image, the messages or the request lists. Options go
 * in through the constructor, so the tables of options build a fresh fixture for each row. The
 * second group of tests checks what one tick does to fades, stream slots, transitions and
 * counters; the fixture's empty top machine keeps other front end work out of these results.
 */
#include "game/audio/ee_sound.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/title.hpp"
#include "tests/unit/game_host/game_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>

namespace {

using mr::Game;
using mr::GameOptions;
using mr::RandomizerSettings;
using mr::test::GameFixture;
namespace fs = std::filesystem;

// Without a mission, word reads are served from the boot image for addresses 0x100000 up to
// 0x2000000, and a word must fit in that range whole. Anything else reads as zero instead of
// failing, even where the image holds data.
TEST(Game, ReadsWithoutAMissionStayInsideTheFrontEndRange) {
    GameFixture f;
    Game& g = *f.game;
    g.boot().write32(0x0FFFFC, 0x11111111);
    g.boot().write32(0x100000, 0x12345678);
    g.boot().write32(0x1FFFFF8, 0xA1A2A3A4);
    g.boot().write32(0x1FFFFFC, 0xCAFEF00D);
    // This byte lands inside the last word, which therefore no longer reads 0xCAFEF00D. The
    // expectations below compare that word with the image for this reason.
    g.boot().write8(0x1FFFFFD, 0x77);

    // The word just below the range was written above, so the zero comes from the range check and
    // not from blank memory.
    EXPECT_EQ(g.read32(0x0FFFFC), 0u);
    // A word at 0x1FFFFFD would end at 0x2000001, one byte past the range.
    EXPECT_EQ(g.read32(0x1FFFFFD), 0u);
    EXPECT_EQ(g.read32(0x100000), 0x12345678u);
    EXPECT_EQ(g.read32(0x1FFFFFC), g.boot().read32(0x1FFFFFC));
    EXPECT_EQ(g.game_clock(), g.boot().read32(mr::kEeGameClock));

    // The run covers 0x1FFFFF8, 0x1FFFFFC, 0x2000000 and 0x2000004. The nines show that the two
    // words past the end are set to zero rather than skipped.
    std::uint32_t words[4] = {9, 9, 9, 9};
    g.read_words(0x1FFFFF8, words, 4);
    EXPECT_EQ(words[0], 0xA1A2A3A4u);
    EXPECT_EQ(words[1], g.boot().read32(0x1FFFFFC));
    EXPECT_EQ(words[2], 0u);
    EXPECT_EQ(words[3], 0u);

    // read8 masks into the image and cannot fail.
    EXPECT_EQ(g.read8(0x1FFFFFD), 0x77);
    // 0x3FFFFFD is 0x2000000 + 0x1FFFFFD, so the mask brings it back to the byte checked above.
    EXPECT_EQ(g.read8(0x3FFFFFD), 0x77);

    // The sixteen bytes from 0x1FFFFF0 end exactly at 0x2000000, which is the last start that
    // still fits.
    std::uint32_t v[4] = {1, 2, 3, 4};
    g.boot().write32(0x1FFFFF0, 5);
    EXPECT_TRUE(g.read_vec4(0x1FFFFF0, v));
    EXPECT_EQ(v[0], 5u);
    EXPECT_EQ(v[3], g.boot().read32(0x1FFFFFC));
    // A vector that does not fit is refused whole: the call returns false and leaves the caller's
    // words as they were, unlike read_words, which fills in zeros.
    std::uint32_t untouched[4] = {1, 2, 3, 4};
    EXPECT_FALSE(g.read_vec4(0x1FFFFF1, untouched));
    EXPECT_FALSE(g.read_vec4(0x0FFFFF, untouched));
    EXPECT_EQ(untouched[0], 1u);
    EXPECT_EQ(untouched[3], 4u);
}

// A run of words reads each word as read32 does: runs wholly inside the front end's range, runs
// that start below it or end past it, an unaligned start, and no words at all.
TEST(Game, ReadWordsWithoutAMissionReadsEachWordAsRead32) {
    GameFixture f;
    Game& g = *f.game;
    // Each word holds a base plus its own address, so a read from a wrong place shows up as a
    // wrong value. The words below 0x100000 are filled too, so that a zero there can only come
    // from the range check.
    for (std::uint32_t a = 0x0FFFF0; a < 0x100020; a += 4) g.boot().write32(a, 0x51000000u + a);
    for (std::uint32_t a = 0x1FFFFE0; a <= 0x1FFFFFC; a += 4) g.boot().write32(a, 0x52000000u + a);
    struct Case {
        std::uint32_t address;
        std::size_t count;
    };
    // The run {0x0FFFF8, 4} has two words below the range and two inside; {0x1FFFFF4, 4} has three
    // inside and one past the end. The unaligned {0x1FFFFE1, 7} ends at 0x1FFFFFD and so stays
    // inside.
    const Case cases[] = {{0x100000, 3}, {0x100004, 1}, {0x1FFFFF0, 4}, {0x0FFFF8, 4},
                          {0x1FFFFF4, 4}, {0x100001, 5}, {0x1FFFFE1, 7}, {0x100000, 0}};
    for (const Case& c : cases) {
        std::uint32_t words[8];
        // The filler reveals a write past the count: words from c.count on must still hold it, and
        // with a count of 0 that means all eight.
        std::fill(std::begin(words), std::end(words), 0xEEEEEEEEu);
        g.read_words(c.address, words, c.count);
        for (std::size_t i = 0; i < 8; ++i) {
            const std::uint32_t want =
                i < c.count ? g.read32(c.address + static_cast<std::uint32_t>(4 * i)) : 0xEEEEEEEEu;
            EXPECT_EQ(words[i], want) << std::hex << c.address << " count " << c.count << " word " << i;
        }
    }
    // The expectations are not all zero: the inside runs return what was written.
    std::uint32_t w[2];
    g.read_words(0x100000, w, 2);
    EXPECT_EQ(w[0], 0x51100000u);
    EXPECT_EQ(w[1], 0x51100004u);
}

// The start values matter to the first tick, which works on them before anything else has set
// them. The seed is given here to show that it reaches both the Game and its boot image during
// construction.
TEST(Game, ConstructorStartsEveryMemberAtItsStartValue) {
    GameOptions options;
    options.save_dir = "saves";
    options.randomizer.seed = 31;
    GameFixture f(options);
    const Game& g = *f.game;
    EXPECT_EQ(g.phase(), mr::kPhaseBoot);
    EXPECT_EQ(g.boot().read16(mr::kEeTopMachineState), 0);
    EXPECT_EQ(g.effective_seed(), 31u);
    EXPECT_EQ(g.boot().seed, 31u);
    EXPECT_EQ(g.pad(0), mr::make_neutral_pad_report());
    EXPECT_EQ(g.pad(1), mr::make_neutral_pad_report());
    // The image keeps a pointer to the Game's own log, so this compares addresses, not contents.
    EXPECT_EQ(g.boot().log_sink, &f.game->boot_log());
    for (const mr::StreamSlot& s : f.game->stream_slots()) {
        // State 0x100 is also where a slot returns when its countdown runs out, as the stream slot
        // test below shows.
        EXPECT_EQ(s.entry, -1);
        EXPECT_EQ(s.state, 0x100);
        EXPECT_EQ(s.frames_left, 0);
        EXPECT_EQ(s.active, 0);
    }
    EXPECT_TRUE(g.messages().empty());  // randomizer off: no line
    EXPECT_EQ(f.game->mouse().x, -1);
}

// The switches are listed in a fixed order: players, supplies, enemies, enemy weapons, with those
// that are off left out. Seed mode 1 adds the remark in brackets after the seed.
TEST(Game, RandomizerLineNamesTheSwitchesInForce) {
    const struct {
        std::uint32_t seed;
        int32_t seed_mode, difficulty;
        bool players, supplies, enemies, enemy_weapons;
        std::string line;
    } cases[] = {
        {7, 0, 3, true, false, true, false, "randomizer: on, seed 7, difficulty Brutal, players, enemies"},
        {8, 1, 0, false, true, false, true,
         "randomizer: on, seed 8 (a new seed every mission), difficulty Easy, supplies, enemy weapons"},
    };
    for (const auto& c : cases) {
        GameOptions o;
        o.randomizer.enabled = true;
        o.randomizer.seed = c.seed;
        o.randomizer.seed_mode = c.seed_mode;
        o.randomizer.difficulty = c.difficulty;
        o.randomizer.players = c.players;
        o.randomizer.supplies = c.supplies;
        o.randomizer.enemies = c.enemies;
        o.randomizer.enemy_weapons = c.enemy_weapons;
        GameFixture f(o);
        ASSERT_EQ(f.game->messages().size(), 1u);
        EXPECT_EQ(f.game->messages()[0], c.line);
    }
}

// The rate is 60 divided by the frame step in whole numbers, so step 7 gives 8. Steps below 1
// count as 1, which also avoids a division by zero, and step 61 would give 0 but is raised to 1.
TEST(Game, TickRateFollowsTheFrameStepAndNeverFallsBelowOne) {
    GameFixture f;
    const struct {
        std::int32_t step;
        int rate;
    } cases[] = {{0, 60}, {-2, 60}, {1, 60}, {2, 30}, {3, 20}, {4, 15}, {7, 8}, {60, 1}, {61, 1}, {120, 1}};
    for (const auto& c : cases) {
        f.game->boot().write32(mr::kEeFrameStep, static_cast<std::uint32_t>(c.step));
        EXPECT_EQ(f.game->tick_rate(), c.rate) << c.step;
    }
}

// Texts are compared exactly, so a trailing space makes a new note. Counting from the size before
// the calls keeps the test independent of notes left by the construction.
TEST(Game, NoteOnceKeepsDistinctTextsInOrder) {
    GameFixture f;
    const size_t before = f.game->notes().size();
    f.game->note_once("x path");
    f.game->note_once("x path");
    f.game->note_once("x path ");
    ASSERT_EQ(f.game->notes().size(), before + 2);
    EXPECT_EQ(f.game->notes()[before], "x path");
    EXPECT_EQ(f.game->notes()[before + 1], "x path ");
}

// Only ports 0 and 1 exist. A report for another port is dropped without an error, and a valid
// port changes its own pad alone.
TEST(Game, SetPadIgnoresOtherPorts) {
    GameFixture f;
    const mr::PadReport held = mr::make_pad_report(0x0010, 0, 0, 0xFF, 0xFF);
    f.game->set_pad(2, held);
    f.game->set_pad(-1, held);
    EXPECT_EQ(f.game->pad(0), mr::make_neutral_pad_report());
    EXPECT_EQ(f.game->pad(1), mr::make_neutral_pad_report());
    f.game->set_pad(1, held);
    EXPECT_EQ(f.game->pad(1), held);
    EXPECT_EQ(f.game->pad(0), mr::make_neutral_pad_report());
}

// The tick compares the paused byte with the value it saw last and queues a kind 4 request when
// they differ. For 0, 1, 1, 0 the first 0 matches the start state and the second 1 is a repeat, so
// only the params 1 and 0 are queued.
TEST(Game, EffectsPauseQueuesOneRequestPerChange) {
    GameFixture f;
    Game& g = *f.game;
    const std::uint8_t bytes[] = {0, 1, 1, 0};
    std::vector<std::uint32_t> queued;
    for (const std::uint8_t b : bytes) {
        g.boot().write8(mr::ee_sound::kEffectsPaused, b);
        // The clicks are set again before each tick because a tick uses them up, whether or not
        // the pause byte changed.
        g.mouse().clicks = 3;
        g.tick();
        EXPECT_EQ(g.mouse().clicks, 0);
        for (const mr::SoundRequest& r : g.sound_requests()) {
            if (r.kind != 4) continue;
            EXPECT_EQ(r.id, 0u);
            EXPECT_EQ(r.channel, 0u);
            queued.push_back(r.param);
        }
    }
    EXPECT_EQ(queued, (std::vector<std::uint32_t>{1, 0}));
    EXPECT_EQ(g.frame_counter(), 4u);
}

TEST(Game, TickEmptiesTheSoundRequestsOfTheLastTick) {
    GameFixture f;
    f.game->boot().write32(0x3A80D8, 1);   // effects on
    f.game->boot().write32(0x2C2BB0, 20);  // 20 effects
    // The stop is given only the handle, yet its request names effect 12 again, so the handle must
    // lead back to the effect it was returned for.
    const std::uint32_t handle = f.game->fe_sound_play(12);
    f.game->fe_sound_stop(handle);
    ASSERT_EQ(f.game->sound_requests().size(), 2u);
    EXPECT_EQ(f.game->sound_requests()[0].kind, 0);
    EXPECT_EQ(f.game->sound_requests()[0].id, 12u);
    EXPECT_EQ(f.game->sound_requests()[1].kind, 1);
    EXPECT_EQ(f.game->sound_requests()[1].id, 12u);
    // Requests queued between ticks last only until the next tick, so whoever plays them has to
    // collect them before calling it.
    f.game->tick();
    EXPECT_TRUE(f.game->sound_requests().empty());
}

// Only the title and campaign phases add numbers from the boot image. The title state is a signed
// 16-bit value, so 0xFFFF reads as -1. Phases outside 0 to 5 have no text.
TEST(Game, StateTextByPhase) {
    GameFixture f;
    Game& g = *f.game;
    g.boot().write16(mr::titleee::kState, 0xFFFF);
    g.boot().write32(mr::kEeCampaignState, 7);
    g.boot().write8(mr::kEeMissionNumber, 12);
    const struct {
        std::int32_t phase;
        std::string text;
    } cases[] = {
        {0, "boot"},
        {1, "logos"},
        {2, "title state -1"},
        {3, "campaign state 7 mission 12"},
        {4, "mission"},
        {5, "exit"},
        {6, ""},
        {-1, ""},
    };
    for (const auto& c : cases) {
        g.set_phase(c.phase);
        EXPECT_EQ(g.state_text(), c.text) << c.phase;
    }
}

// Every field gets a different value, so that two swapped addresses would be noticed. The stage is
// the only 16-bit field: 0x0123 needs both of its bytes.
TEST(Game, SessionPositionReadsTheEeBytes) {
    GameFixture f;
    Game& g = *f.game;
    g.boot().write8(mr::kEeMissionNumber, 5);
    g.boot().write8(mr::kEeProgramNumber, 2);
    g.boot().write8(mr::kEeRoundNumber, 1);
    g.boot().write16(mr::kEeStageNumber, 0x0123);
    g.set_phase(mr::kPhaseCampaign);
    const mr::SessionPosition p = g.session_position();
    EXPECT_FALSE(p.mission_running);
    EXPECT_EQ(p.mission, 5);
    EXPECT_EQ(p.program, 2);
    EXPECT_EQ(p.round, 1);
    EXPECT_EQ(p.stage, 0x0123);
    EXPECT_EQ(p.phase, 3);
}

// The enemy roll needs both the randomizer and its enemies switch, while the weapons switch, the
// raw difficulty and the edits path are copied even with the randomizer off. The difficulty class
// is the difficulty less one, not below 0, so 3 gives 2 and both 1 and 0 give 0; with the
// randomizer off it is 0. The dump folder is the folder part of the stats path, used only while
// mission_info is on.
TEST(Game, PushSettingsFillsTheBootImageMirror) {
    const struct {
        bool enabled, enemies, enemy_weapons, mission_info;
        int32_t difficulty;
        const char* stats_path;
        std::uint8_t roll, weapons;
        int32_t difficulty_class;
        const char* dump_folder;
    } cases[] = {
        {false, true, true, false, 3, "", 0, 1, 0, ""},
        {true, true, false, false, 3, "", 1, 0, 2, ""},
        {true, false, true, false, 2, "", 0, 1, 1, ""},
        {true, true, true, false, 1, "", 1, 1, 0, ""},
        {true, true, true, true, 1, "", 1, 1, 0, ""},
        {true, true, true, true, 0, "logs/mission_stats.txt", 1, 1, 0, "logs"},
        {true, true, true, false, 0, "logs/mission_stats.txt", 1, 1, 0, ""},
    };
    for (const auto& c : cases) {
        GameOptions o;
        o.randomizer.enabled = c.enabled;
        o.randomizer.enemies = c.enemies;
        o.randomizer.enemy_weapons = c.enemy_weapons;
        o.randomizer.mission_info = c.mission_info;
        o.randomizer.difficulty = c.difficulty;
        o.randomizer.stats_path = c.stats_path;
        o.randomizer.edits_path = "edits.txt";
        GameFixture f(o);
        const mr::BootImage& b = f.game->boot();
        EXPECT_EQ(b.randomizer_on, c.enabled ? 1 : 0);
        EXPECT_EQ(b.enemy_roll, c.roll);
        EXPECT_EQ(b.enemy_weapons, c.weapons);
        EXPECT_EQ(b.difficulty_class, c.difficulty_class);
        EXPECT_EQ(b.difficulty, static_cast<std::uint32_t>(c.difficulty));
        EXPECT_EQ(b.mission_edits_file, fs::path("edits.txt"));
        EXPECT_EQ(b.mission_dump_folder, fs::path(c.dump_folder)) << c.stats_path;
    }
}

// Two seeds are kept apart: the one in the options and the one in force. A changed seed replaces
// the one in force in seed mode 0, but not in mode 1, where the options alone take it.
TEST(Game, ApplyRandomizerSettingsReplacesTheSeedOnlyWhenItShould) {
    GameOptions o;
    o.randomizer.enabled = true;
    o.randomizer.seed = 100;
    GameFixture f(o);
    Game& g = *f.game;

    // Working on a copy of the current settings changes one thing at a time, and s carries its
    // changes on from step to step.
    RandomizerSettings s = g.options().randomizer;
    s.difficulty = 3;
    g.apply_randomizer_settings(s);
    EXPECT_EQ(g.effective_seed(), 100u);
    EXPECT_EQ(g.boot().difficulty_class, 2);
    EXPECT_EQ(
        g.messages().back(),
        "randomizer: settings changed: on, seed 100, difficulty Brutal (from the next mission's deployment)");

    s.seed = 200;
    g.apply_randomizer_settings(s);
    EXPECT_EQ(g.effective_seed(), 200u);
    EXPECT_EQ(g.boot().seed, 200u);

    s.seed = 300;
    s.seed_mode = 1;
    g.apply_randomizer_settings(s);
    EXPECT_EQ(g.effective_seed(), 200u);
    EXPECT_EQ(g.options().randomizer.seed, 300u);
    // The line names the seed of the options, 300, although 200 is still in force.
    EXPECT_EQ(g.messages().back(),
              "randomizer: settings changed: on, seed 300 (new every mission), difficulty "
              "Brutal (from the next mission's deployment)");

    // Every call adds its line, also when nothing changed.
    const size_t count = g.messages().size();
    g.apply_randomizer_settings(g.options().randomizer);
    EXPECT_EQ(g.messages().size(), count + 1);
    // The options' seed still differs from the one in force here, so applying them again must not
    // let 300 in.
    EXPECT_EQ(g.effective_seed(), 200u);
}

// Scenes are skipped when message scenes are off or skip_story is on. skip_story does not change
// what message_scenes_on() reports, so in the last row the two answers differ from each other.
TEST(Game, StoryScenesSkipped) {
    const struct {
        bool message_scenes, skip_story, skipped;
    } cases[] = {{true, false, false}, {false, false, true}, {true, true, true}};
    for (const auto& c : cases) {
        GameOptions o;
        o.message_scenes = c.message_scenes;
        o.randomizer.skip_story = c.skip_story;
        GameFixture f(o);
        EXPECT_EQ(f.game->story_scenes_skipped(), c.skipped);
        EXPECT_EQ(f.game->message_scenes_on(), c.message_scenes);
    }
}

}  // namespace

namespace {

// Each tick adds the step to the level and stops at the target. In the second row 10 - 32 would be
// -22 and gives 0; in the third 120 + 16 would be 136 and gives 128. With no frames left, as in
// the last row, the level goes straight to the target.
TEST(GameFrame, FadeStepsToItsTargetAndClamps) {
    const struct {
        float level, target, step;
        std::uint16_t frames;
        std::vector<float> levels;
    } cases[] = {
        {128, 0, -32, 4, {96, 64, 32, 0, 0}},
        {10, 0, -32, 3, {0, 0, 0, 0}},
        {120, 128, 16, 3, {128, 128, 128, 128}},
        {50, 70, 0, 0, {70, 70}},
    };
    for (const auto& c : cases) {
        GameFixture f;
        mr::BootImage& b = f.game->boot();
        b.write_float(0x3A81FC, c.level);  // channel 1
        b.write_float(0x3A8204, c.target);
        b.write_float(0x3A820C, c.step);
        b.write16(0x3A8212, c.frames);
        for (const float expected : c.levels) {
            f.game->tick();
            EXPECT_EQ(b.read_float(0x3A81FC), expected) << c.level << " by " << c.step;
        }
        // Every row ticks more often than it has frames, so this also shows that the unsigned
        // count stays at 0 instead of wrapping round.
        EXPECT_EQ(b.read16(0x3A8212), 0);
    }
}

// Slot 0 goes 3, 1, -1 at step 2: the countdown is not held at zero, and the slot returns to state
// 0x100 once it has run out. Slot 2 spends its first tick going from 0x300 to 0x200 and only then
// counts, 9 to 7.
TEST(GameFrame, StreamSlotFadesCountDownByTheFrameStep) {
    GameFixture f;
    mr::BootImage& b = f.game->boot();
    b.write8(0x2C1311, 1);  // sound ready
    b.write32(mr::kEeFrameStep, 2);
    mr::StreamSlotTable& slots = f.game->stream_slots();
    slots[0] = {1, 0, 0, 3, 0x200, 3};
    slots[1] = {1, 0, 1, 4, 0x200, 3};  // paused: not counted
    slots[2] = {1, 0, 0, 5, 0x300, 9};  // starting: moves on, countdown untouched
    slots[3] = {0, 0, 0, 6, 0x200, 3};  // not in use

    f.game->tick();
    EXPECT_EQ(slots[0].frames_left, 1);
    EXPECT_EQ(slots[0].state, 0x200);
    EXPECT_EQ(slots[2].state, 0x200);
    EXPECT_EQ(slots[2].frames_left, 9);
    f.game->tick();
    EXPECT_EQ(slots[0].frames_left, -1);
    EXPECT_EQ(slots[0].state, 0x100);
    EXPECT_EQ(slots[1].frames_left, 3);
    EXPECT_EQ(slots[3].frames_left, 3);
    EXPECT_EQ(slots[2].frames_left, 7);

    // Without the sound-ready byte nothing is counted.
    b.write8(0x2C1311, 0);
    f.game->tick();
    EXPECT_EQ(slots[2].frames_left, 7);
}

// A transition has a 16-bit kind and a 16-bit frame count, and the kind picks a 12-byte table
// entry whose first byte says whether the screen is held. Kind 9 has that byte set as well, yet
// sets neither flag; only its frames run down.
TEST(GameFrame, TransitionOfAKindPastTheLinesCountsDownWithoutAFlag) {
    GameFixture f;
    mr::BootImage& b = f.game->boot();
    b.write16(0x3A82A0, 9);
    b.write16(0x3A8298, 2);
    b.write8(0x2F0C88 + 12 * 9, 1);
    for (int i = 0; i < 3; ++i) f.game->tick();
    EXPECT_EQ(b.read16(0x3A8298), 0);
    EXPECT_EQ(f.game->transition(0).stepped, 0);
    EXPECT_EQ(f.game->transition(0).holding, 0);

    // A line transition that holds the screen sets its flag once its frames ran out.
    b.write16(0x3A82A2, 3);
    b.write16(0x3A829A, 1);
    b.write8(0x2F0C88 + 12 * 3, 1);
    f.game->tick();
    // The single frame is used up by this tick, which still reports a step. Holding starts with
    // the next tick, so the two flags are not set together.
    EXPECT_EQ(f.game->transition(1).stepped, 1);
    EXPECT_EQ(f.game->transition(1).holding, 0);
    f.game->tick();
    EXPECT_EQ(f.game->transition(1).holding, 1);
    EXPECT_EQ(f.game->transition(1).stepped, 0);  // the flags describe only the current frame
}

// The parity is taken from the counter before it is raised: 6 is even and gives 1, then 7 gives 0.
// The clock moves by two per tick here, 100 to 102 to 104.
TEST(GameFrame, CountersClockAndParity) {
    GameFixture f;
    mr::BootImage& b = f.game->boot();
    b.write32(mr::kEeFrameCounter, 6);
    b.write32(mr::kEeGameClock, 100);
    f.game->tick();
    EXPECT_EQ(b.read32(0x3A8214), 1u);  // the counter was even
    EXPECT_EQ(b.read32(mr::kEeFrameCounter), 7u);
    EXPECT_EQ(b.read32(mr::kEeGameClock), 102u);
    f.game->tick();
    EXPECT_EQ(b.read32(0x3A8214), 0u);
    EXPECT_EQ(f.game->game_clock(), 104u);
}

}  // namespace
