// The briefing's program select frame by frame: the list built on opening, the cursor's start,
// cheat_unlock, a choice and leaving.
#include "game/audio/ee_sound.hpp"
#include "game/frontend/campaign_objects.hpp"
#include "game/frontend/program_select.hpp"
#include "game/frontend/randomizer_settings.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "tests/unit/briefing/options_rig.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using mr::test::FrontEndData;
using mr::test::kPadCross;
using mr::test::kPadStart;
using mr::test::kPadTriangle;
using mr::test::OptionsRig;
namespace ps = mr::program_select_ee;

// Both tables hold one byte per program, indexed by program number. In the cases below a state of
// 1 or 2 puts a program on the list, and 1 becomes 2 once the select has opened.
constexpr std::uint32_t kStates = 0x333334, kStatuses = 0x333608;

// Drives the program select alone, one step per frame, and reads its results back from the
// emulated memory. The tweak has to seed whatever the opening reads, because the list and the
// cursor are set up then.
struct Select : OptionsRig {
    explicit Select(const std::function<void(FrontEndData&)>& tweak) : OptionsRig(tweak) {}
    // Returns the select's own result: 0 while it stays open, 1 on the frame that closes it.
    std::int32_t frame(std::uint16_t pressed = 0) {
        return step_with(pressed, [](const mr::FrontEnd& f) { return f.program_select(); });
    }
    // The state is tested before each frame, so nothing runs if it is already reached, and the
    // last frame run is the one that entered it. Tests that look at the draw queue therefore run
    // one more frame. The limit n turns a select that never gets there into a failure instead of a
    // hang.
    bool run_to_state(std::uint8_t state, int n = 100) {
        for (int i = 0; i < n && boot().read8(ps::kSelectState) != state; ++i) frame();
        return boot().read8(ps::kSelectState) == state;
    }
    // The base pointer is read anew on each call. The tests use three bytes of this block: 144 is
    // the number listed, 145 the rows shown at once, 146 the cursor.
    std::uint32_t list() const { return boot().read32(mr::campaign_ee::kBriefingMenu) + 148; }
    // Holds the program number plus 1, so program 5 reads as 6 and 0 can mean that nothing is
    // chosen yet; 0xFFFF means the select was left.
    std::uint16_t chosen() const { return boot().read16(mr::campaign_ee::kChosenProgram); }
    // Whether sprite n of the frame SpriteSet F was queued in the last frame.
    bool frame_sprite_queued(std::int32_t n) const {
        const std::uint32_t f = boot().read32(mr::campaign_ee::kBriefingSets) + 96;
        // The set's word at 28 points to its sprite array, 56 bytes a sprite: sprite 9 lies 504
        // bytes in.
        const std::uint32_t sprite = boot().read32(f + 28) + 56 * static_cast<std::uint32_t>(n);
        for (const mr::DrawQueueEntry& e : layer)
            if (e.address == sprite && e.kind == mr::kDrawSprite) return true;
        return false;
    }
    std::uint16_t frame_sprite_y(std::int32_t n) const {
        const std::uint32_t f = boot().read32(mr::campaign_ee::kBriefingSets) + 96;
        return boot().read16(boot().read32(f + 28) + 56 * static_cast<std::uint32_t>(n) + mr::kSpriteY);
    }
};

TEST(ProgramSelect, OpeningListsTheAvailableAndMarksTheNewAsSeen) {
    struct Case {
        std::vector<std::pair<std::uint32_t, std::uint8_t>> states;
        std::uint16_t notice;
        std::int16_t listed;
    };
    const Case cases[] = {
        {{{2, 1}, {7, 2}, {30, 1}}, 16, 3},
        {{{7, 2}}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listed);
        // The seed 0x5555 differs from both expected notices, so the 0 of the second case proves
        // that opening writes the word even when no program is new.
        Select s([](FrontEndData& d) { d.put16(0x340654, 0x5555); });
        // Written after the briefing's assets, which announce the new programs themselves.
        for (const auto& [p, st] : c.states) s.boot().write8(kStates + p, st);
        s.frame();
        EXPECT_EQ(s.messages_from("briefing: program select opened"),
                  std::vector<std::string>{"briefing: program select opened, " + std::to_string(c.listed) +
                                           " programs available (FUN_001bceb0)"});
        EXPECT_EQ(static_cast<std::int16_t>(s.boot().read16(ps::kListed)), c.listed);
        EXPECT_EQ(s.boot().read16(0x340654), c.notice);
        for (const auto& [p, st] : c.states) {
            EXPECT_EQ(s.boot().read8(kStates + p), 2) << "program " << p;
            (void)st;
        }
        // The entries keep the state they were listed with.
        EXPECT_EQ(s.boot().read16(ps::kEntries), c.states[0].first);
        // An entry is four bytes, the program and then its state. In the first case program 2
        // still reads 1 here although its state byte has already become 2.
        EXPECT_EQ(s.boot().read16(ps::kEntries + 2), c.states[0].second);
        EXPECT_EQ(s.boot().read8(s.list() + 144), c.listed);
        // The row count stays 8 even when fewer programs are listed.
        EXPECT_EQ(s.boot().read8(s.list() + 145), 8);
    }
}

TEST(ProgramSelect, TheCursorStartsOnTheProgramChosenLast) {
    struct Case {
        const char* name;
        std::uint8_t last;
        std::uint8_t cursor;
    };
    // Programs 4 and 9 listed (entries 0 and 1); entries 2.. are cleared (program 0).
    const Case cases[] = {
        {"on the listed program", 9, 1},
        {"program 0 matches the first cleared entry", 0, 2},
        {"no match leaves the top", 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Select s([&](FrontEndData& d) { d.put8(kStates + 4, 2).put8(kStates + 9, 2).put8(ps::kLastProgram, c.last); });
        s.frame();
        EXPECT_EQ(s.boot().read8(s.list() + 146), c.cursor);
    }
}

TEST(ProgramSelect, CheatUnlockListsTheUnavailableWithoutAMark) {
    Select s([](FrontEndData& d) { d.put8(kStates + 1, 2); });
    mr::RandomizerSettings settings = s.game().options().randomizer;
    settings.cheat_unlock = true;
    // Applied before the first frame, since the list is built on opening and would not pick up a
    // later change.
    s.game().apply_randomizer_settings(settings);
    ASSERT_TRUE(s.run_to_state(1));
    EXPECT_EQ(static_cast<std::int16_t>(s.boot().read16(ps::kListed)), 39);
    EXPECT_EQ(s.boot().read16(ps::kEntries + 4 * 1), 1);
    EXPECT_EQ(s.boot().read16(ps::kEntries + 4 * 1 + 2), 2);
    // State 3 marks an entry that is listed only through the cheat; program 1, available by
    // itself, keeps its 2.
    EXPECT_EQ(s.boot().read16(ps::kEntries + 4 * 2 + 2), 3);
    s.frame();
    // Rows 0..7 show programs 0..7: only program 1's row carries the mark.
    for (std::int32_t i = 0; i < 8; ++i) EXPECT_EQ(s.frame_sprite_queued(18 + i), i == 1) << "row " << i;
    // More than eight: the down arrow shows, the up arrow not.
    EXPECT_TRUE(s.frame_sprite_queued(9));
    EXPECT_FALSE(s.frame_sprite_queued(8));
}

TEST(ProgramSelect, NineProgramsShowTheArrowAndEachRowItsResult) {
    // Programs 0..8 seen before; program 3 (row 3) has result status 2, program 0 none.
    Select s([](FrontEndData& d) {
        // Nine is the smallest count that no longer fits the eight rows, so the down arrow must
        // appear.
        for (std::uint32_t p = 0; p < 9; ++p) d.put8(kStates + p, 2);
        d.put8(kStatuses + 3, 2);
    });
    ASSERT_TRUE(s.run_to_state(1));
    s.frame();
    EXPECT_TRUE(s.frame_sprite_queued(9)) << "down arrow";
    EXPECT_FALSE(s.frame_sprite_queued(8)) << "up arrow";
    // A row has six sprite numbers, picked by status: row 3 with status 2 gives 25 + 18 + 2 = 45.
    const std::int32_t badge = 25 + 6 * 3 + 2;
    EXPECT_TRUE(s.frame_sprite_queued(badge));
    EXPECT_EQ(s.frame_sprite_y(badge), s.frame_sprite_y(18 + 3)) << "on its row's line";
    // Starts at 1 because sprite 25 + 0 is no badge of row 0 but the mark of row 7 (18 + 7).
    for (std::int32_t st = 1; st < 6; ++st) EXPECT_FALSE(s.frame_sprite_queued(25 + st)) << "row 0, status " << st;
}

TEST(ProgramSelect, TheStageNameShownIsTheCursorsProgram) {
    // Programs 0 and 1 listed, of stages 1 and 2 whose names are sprites 1 and 2 of the stage set;
    // the cursor starts on program 1 (row 1).
    constexpr std::uint32_t kProgramStages = 0x3331F0, kStageNames = 0x33BF48;
    Select s([](FrontEndData& d) {
        d.put8(kStates + 0, 2).put8(kStates + 1, 2).put8(ps::kLastProgram, 1);
        // The name is found in two steps: program 1 gives stage 2, and stage 2 gives sprite 2.
        d.put8(kProgramStages + 0, 1).put8(kProgramStages + 1, 2);
        d.put8(kStageNames + 1, 1).put8(kStageNames + 2, 2);
    });
    ASSERT_TRUE(s.run_to_state(1));
    s.frame();
    ASSERT_EQ(s.boot().read8(s.list() + 146), 1);
    const std::uint32_t k = s.boot().read32(mr::campaign_ee::kCampaignBlock);
    const auto colour = [&](std::uint32_t n) {
        const std::uint32_t at = s.boot().read32(k + 28) + 56 * n + mr::kSpriteColour;
        return std::vector<std::uint8_t>{s.boot().read8(at), s.boot().read8(at + 1), s.boot().read8(at + 2),
                                         s.boot().read8(at + 3)};
    };
    EXPECT_EQ(colour(2), (std::vector<std::uint8_t>{254, 128, 0, 128})) << "stage 2's name";
    EXPECT_NE(colour(1), (std::vector<std::uint8_t>{254, 128, 0, 128})) << "stage 1's name";
}

TEST(ProgramSelect, AChoiceClosesOnceNoStreamPlays) {
    Select s([](FrontEndData& d) {
        d.put8(kStates + 5, 2).put8(kStatuses + 5, 1);
        d.put8(0x3331F0 + 5, 7);  // program 5's stage
        d.put8(ps::kLastProgram, 50);  // none listed: the cursor on the top
    });
    ASSERT_TRUE(s.run_to_state(1));
    EXPECT_EQ(s.frame(kPadStart), 0);
    EXPECT_EQ(s.boot().read8(ps::kSelectState), 1) << "start does nothing";
    EXPECT_EQ(s.chosen(), 0);
    s.frame(kPadCross);
    EXPECT_EQ(s.chosen(), 6);
    EXPECT_EQ(s.boot().read8(ps::kSelectState), 2);
    EXPECT_EQ(s.boot().read8(ps::kLastProgram), 5);
    // A stream still plays after the stop request: the select stays open.
    for (int i = 0; i < 60; ++i) {
        // Written again before every frame, so that nothing a frame does to the channel can end
        // the stream early.
        s.boot().write32(mr::ee_sound::kChannelSingle, 1);
        EXPECT_EQ(s.frame(), 0) << "frame " << i;
    }
    s.boot().write32(mr::ee_sound::kChannelSingle, 0);
    bool closed = false;
    for (int i = 0; i < 60 && !closed; ++i) closed = s.frame() == 1;
    EXPECT_TRUE(closed);
    // The prefix matches the opening and the choice alike, so comparing the whole list also shows
    // that each is reported once and in this order.
    EXPECT_EQ(s.messages_from("briefing: program"),
              (std::vector<std::string>{"briefing: program select opened, 1 programs available (FUN_001bceb0)",
                                        "briefing: program 6 chosen (stage 7)"}));
    EXPECT_EQ(s.boot().read8(ps::kSelectState), 0);
    EXPECT_EQ(s.boot().read8(mr::campaign_ee::kLastMenuPosition), 2) << "mission 3 of the first round";
}

TEST(ProgramSelect, TriangleLeaves) {
    Select s([](FrontEndData& d) { d.put8(kStates + 5, 2).put8(mr::kEeMissionNumber, 13); });
    ASSERT_TRUE(s.run_to_state(1));
    s.frame(kPadTriangle);
    // Set on the frame of the press itself, while the closing may take further frames.
    EXPECT_EQ(s.chosen(), 0xFFFF);
    EXPECT_TRUE(s.played(88));
    bool closed = false;
    for (int i = 0; i < 60 && !closed; ++i) closed = s.frame() == 1;
    EXPECT_TRUE(closed);
    EXPECT_EQ(s.messages_from("briefing: program select left (FUN_001bcdc8)").size(), 1u);
    EXPECT_EQ(s.boot().read8(mr::campaign_ee::kLastMenuPosition), 1) << "mission 13";
}

}  // namespace
