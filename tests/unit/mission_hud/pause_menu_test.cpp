// The pause menu and its prompts over a mission's memory, frame by frame through the entry the
// window machine calls: results, the mission clock, the prompt's cursor and the sounds.
#include "game/audio/ee_sound.hpp"
#include "game/frontend/ui_sprites.hpp"
#include "game/machine/pad_work_area.hpp"
#include "tests/support/ui_layer_fixture.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace mr::pause_menu_test {
namespace {

using test::kUiScratch;
using test::UiPuts;

constexpr std::uint32_t kMenu = kUiScratch + 0x100;     // MenuList L
constexpr std::uint32_t kPrompt = kUiScratch + 0x200;   // MenuList P
constexpr std::uint32_t kSet = kUiScratch + 0x300;      // SpriteSet S, nine sprites
constexpr std::uint32_t kAnswers = kUiScratch + 0x340;  // SpriteSet T, four sprites
constexpr std::uint32_t kPacketRecord = kUiScratch + 0x380;
constexpr std::uint32_t kSetSprites = kUiScratch + 0x400;
constexpr std::uint32_t kAnswerSprites = kUiScratch + 0x800;

constexpr std::uint32_t kClockRunning = 0x340C04, kClockEnabled = 0x340C05, kClockStarted = 0x340C06;
constexpr std::uint32_t kFourItemState = 0x3A8DE9, kPromptAnswered = 0x3A8DE8;

constexpr std::uint16_t kCross = 0x40, kTriangle = 0x10, kStart = 0x800, kUp = 0x1000;

// The OPTIONS screen of these fixtures has no objects: each run reports that and closes at once.
constexpr const char* kOptionsRun = "FUN_001d6988 options screen without its sprite table (gp-0x648C)";

UiPuts pause_data() {
    UiPuts p;
    p.put32(ee_sound::kEffectsEnable, 1).put32(ee_sound::kEffectTable, 200);
    p.put32(0x3A8DE4, kMenu).put32(0x3A8DDC, kSet).put32(0x3A8DE0, kPacketRecord).put32(kPacketRecord, kUiScratch + 0x3C0);
    p.put32(0x3A8EF4, kPrompt).put32(0x3A8EF8, kAnswers);
    p.sprite_set(kSet, kUiScratch + 0x3E0, 0, 0, kSetSprites, 0, 9);
    p.sprite_set(kAnswers, kUiScratch + 0x3F0, 0, 0, kAnswerSprites, 0, 4);
    p.put8(kClockRunning, 1).put8(kClockEnabled, 1).put8(kClockStarted, 1);
    for (const std::uint32_t list : {kMenu, kPrompt}) {
        for (std::uint32_t i = 0; i < 64; ++i) p.put16(list + 2 * i, 0xFFFF);
        p.put16(list + 130, 0xFFFF).put8(list + 146, 0);
    }
    p.put8(kPrompt + 144, 2).put8(kPrompt + 145, 2);  // the prompt as an earlier frame left it
    return p;
}

struct PauseRig {
    test::MissionUiRig rig{pause_data()};

    // One frame of the menu of this type with these buttons newly pressed.
    std::uint8_t frame(std::uint8_t type, std::uint16_t pressed = 0) {
        rig.sounds().clear();
        auto m = rig.mem();
        m.write16(kPadPressed, pressed);
        m.write16(kPadRepeat, 0);
        return rig.ui().pause_menu(type);
    }
    std::uint8_t byte(std::uint32_t at) { return rig.mem().read8(at); }
    void set_cursor(std::uint32_t list, std::uint8_t n) { rig.mem().write8(list + 146, n); }
    std::vector<std::uint32_t> effects() { return test::effect_ids(rig.sounds()); }
    std::uint64_t options_runs() {
        const auto& hits = rig.sim.not_ported_by_text();
        const auto it = hits.find(kOptionsRun);
        return it == hits.end() ? 0 : it->second;
    }
};

TEST(PauseMenu, TheClockStopsWhileOpenAndRunsAgainOnResume) {
    PauseRig r;
    EXPECT_EQ(r.frame(0), 255);
    EXPECT_EQ(r.byte(kClockRunning), 0);
    EXPECT_EQ(r.frame(0), 255);
    r.set_cursor(kMenu, 0);
    EXPECT_EQ(r.frame(0, kCross), 1);
    EXPECT_EQ(r.byte(kClockRunning), 1);
    // A clock that was not started is left alone.
    PauseRig idle;
    idle.rig.mem().write8(kClockStarted, 0);
    idle.frame(0);
    EXPECT_EQ(idle.byte(kClockRunning), 1);
    // Resuming runs only a clock that is enabled and started.
    struct Case {
        const char* name;
        std::uint8_t enabled, started;
        std::uint8_t running_after;
    };
    const Case cases[] = {{"enabled and started", 1, 1, 1}, {"not started", 1, 0, 0}, {"not enabled", 0, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PauseRig s;
        auto m = s.rig.mem();
        m.write8(kClockEnabled, c.enabled);
        m.write8(kClockStarted, c.started);
        m.write8(kClockRunning, 0);
        s.set_cursor(kMenu, 0);
        EXPECT_EQ(s.frame(0, kCross), 1);
        EXPECT_EQ(s.byte(kClockRunning), c.running_after);
    }
}

TEST(PauseMenu, MenuEdges) {
    struct Case {
        const char* name;
        std::uint8_t type, cursor;
        std::uint16_t pressed;
        std::uint8_t result, sub_state, prompt_cursor, menu_cursor;
    };
    const Case cases[] = {
        {"item 1 resumes", 0, 0, kCross, 1, 0, 0, 0},
        {"cancel resumes and resets the cursor", 0, 2, kTriangle, 1, 0, 0, 0},
        {"START resumes", 0, 3, kStart, 1, 0, 0, 0},
        {"item 2 opens the prompt on its second answer", 0, 1, kCross, 255, 2, 1, 1},
        {"item 3 opens the prompt", 0, 2, kCross, 255, 3, 1, 2},
        {"item 4 opens OPTIONS next frame", 0, 3, kCross, 255, 1, 0, 3},
        {"three items: item 3 opens the prompt", 1, 2, kCross, 255, 3, 1, 2},
        {"nothing pressed", 0, 2, 0, 255, 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PauseRig r;
        r.set_cursor(kMenu, c.cursor);
        EXPECT_EQ(r.frame(c.type, c.pressed), c.result);
        EXPECT_EQ(r.byte(c.type == 0 ? kFourItemState : 0x3A8DEA), c.sub_state);
        EXPECT_EQ(r.byte(kPrompt + 146), c.prompt_cursor);
        EXPECT_EQ(r.byte(kMenu + 146), c.menu_cursor);
        EXPECT_EQ(r.options_runs(), 0u);
        EXPECT_EQ(r.byte(kClockRunning), c.result == 1 ? 1 : 0);
    }
}

TEST(PauseMenu, PromptEdges) {
    struct Case {
        const char* name;
        std::uint8_t item;  // the menu cursor that opened the prompt: 1 item 2, 2 item 3
        std::uint8_t prompt_cursor;
        std::uint16_t pressed;
        std::uint8_t result, sub_state;
        std::vector<std::uint32_t> sounds;
    };
    const Case cases[] = {
        {"cancel plays 88 and goes back to the menu", 1, 1, kTriangle, 255, 0, {88}},
        {"decide on the first answer: item 2", 1, 0, kCross, 2, 0, {87}},
        {"decide on the first answer: item 3", 2, 0, kCross, 3, 0, {87}},
        {"decide on the second answer", 1, 1, kCross, 255, 0, {88}},
        {"START on the first answer", 2, 0, kStart, 3, 0, {87}},
        {"START on the second answer", 2, 1, kStart, 255, 0, {88}},
        {"the prompt waits", 1, 1, 0, 255, 2, {}},
        {"up moves to the first answer", 1, 1, kUp, 255, 2, {93}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PauseRig r;
        r.set_cursor(kMenu, c.item);
        ASSERT_EQ(r.frame(0, kCross), 255);
        r.set_cursor(kPrompt, c.prompt_cursor);
        EXPECT_EQ(r.frame(0, c.pressed), c.result);
        EXPECT_EQ(r.byte(kFourItemState), c.sub_state);
        EXPECT_EQ(r.effects(), c.sounds);
        EXPECT_EQ(r.byte(kClockRunning), 0);  // a confirmed way out leaves the clock stopped
    }
}

// Where the prompt stands, from the frame after the item that asks: its first answer (YES) at the
// menu's x 304 and y 200 for item 2 (QUIT) or 220 for item 3 (RESTART), its second (NO) 24 pixels
// below, the cursor's sprite between the two; the exit prompt's at (300, 170), its question (the
// menu set's sprite 5) at (300, 130). The four-item menu's rows stand at y 133 + 22 k, so QUIT's
// first answer lies over the fourth row (OPTIONS): the menu's own places.
TEST(PauseMenu, ThePromptStandsUnderTheItemThatAsks) {
    struct Case {
        const char* name;
        std::uint8_t type, item;  // the menu and its cursor on the item that asks (type 2: none)
        std::int32_t x, y;        // the first answer's place
    };
    const Case cases[] = {
        {"item 2 (QUIT)", 0, 1, 304, 200},
        {"item 3 (RESTART)", 0, 2, 304, 220},
        {"three items: item 3", 1, 2, 304, 220},
        {"the exit prompt", 2, 0, 300, 170},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PauseRig r;
        if (c.type != 2) {
            r.set_cursor(kMenu, c.item);
            ASSERT_EQ(r.frame(c.type, kCross), 255);
        }
        ASSERT_EQ(r.frame(c.type), 255);
        auto m = r.rig.mem();
        const auto place = [&](std::uint32_t set, std::int32_t n) {
            const std::uint32_t sprite = ui_sprites::sprite_at(m, set, n);
            return std::pair<std::int32_t, std::int32_t>{static_cast<std::int16_t>(m.read16(sprite + kSpriteX)) / 16,
                                                         static_cast<std::int16_t>(m.read16(sprite + kSpriteY)) / 16};
        };
        EXPECT_EQ(place(kAnswers, 2), std::make_pair(c.x, c.y)) << "the first answer";
        EXPECT_EQ(place(kAnswers, 3), std::make_pair(c.x, c.y + 24)) << "the second answer";
        EXPECT_EQ(place(kAnswers, 1), std::make_pair(c.x, c.y + 12)) << "the cursor";
        if (c.type == 2) {
            EXPECT_EQ(place(kSet, 5), std::make_pair(300, 130)) << "the question";
        }
    }
}

TEST(PauseMenu, ItemFourRunsOptionsFromTheNextFrameUntilItCloses) {
    PauseRig r;
    r.set_cursor(kMenu, 3);
    EXPECT_EQ(r.frame(0, kCross), 255);
    EXPECT_EQ(r.options_runs(), 0u);
    EXPECT_EQ(r.frame(0, kCross), 255);  // the screen has the pad; the menu takes no input
    EXPECT_EQ(r.options_runs(), 1u);
    EXPECT_EQ(r.byte(kFourItemState), 0);  // it closed at once
    EXPECT_EQ(r.byte(kMenu + 146), 3);
    // The three-item menu has no fourth item: a sub-state of 1 runs nothing.
    PauseRig three;
    three.rig.mem().write8(0x3A8DEA, 1);
    EXPECT_EQ(three.frame(1, kCross), 255);
    EXPECT_EQ(three.options_runs(), 0u);
}

TEST(PauseMenu, ExitPromptEdges) {
    struct Case {
        const char* name;
        std::uint8_t answered, prompt_cursor;
        std::uint16_t pressed;
        std::uint8_t result, answered_after, prompt_cursor_after;
        std::vector<std::uint32_t> sounds;
    };
    const Case cases[] = {
        {"after an answer it starts on the first answer", 1, 1, 0, 255, 0, 0, {}},
        {"cancel does nothing", 0, 1, kTriangle, 255, 0, 1, {}},
        {"decide on the first answer", 0, 0, kCross, 3, 1, 0, {87}},
        {"decide on the second answer", 0, 1, kCross, 2, 1, 1, {88}},
        {"START on the first answer", 0, 0, kStart, 3, 1, 0, {87}},
        {"START on the second answer", 0, 1, kStart, 2, 1, 1, {88}},
        {"START after an answer takes the first", 1, 1, kStart, 3, 1, 0, {87}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PauseRig r;
        r.rig.mem().write8(kPromptAnswered, c.answered);
        r.set_cursor(kPrompt, c.prompt_cursor);
        EXPECT_EQ(r.frame(2, c.pressed), c.result);
        EXPECT_EQ(r.byte(kPromptAnswered), c.answered_after);
        EXPECT_EQ(r.byte(kPrompt + 146), c.prompt_cursor_after);
        EXPECT_EQ(r.effects(), c.sounds);
        EXPECT_EQ(r.byte(kClockRunning), 1);  // the exit prompt leaves the clock alone
    }
    PauseRig other;
    EXPECT_EQ(other.frame(3, kCross), 0);
}

}  // namespace
}  // namespace mr::pause_menu_test
