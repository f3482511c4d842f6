// The input stage's game input words: the latch from pad 0's second work area, the script-set
// restrictions, the modifiers, the pad actions, the HUD toggles and the pause request.
#include "game/machine/pad_work_area.hpp"
#include "game/mission/squads/camera/camera_record.hpp"
#include "game/mission/squads/input/input_systems.hpp"
#include "game/mission/squads/squad_stages.hpp"
#include "tests/unit/player_input/input_rig.hpp"

#include <gtest/gtest.h>

#include <bit>

namespace mr {
namespace {

using namespace input_ee;
using test::InputRig;

// The tests that fill this area by hand call update_game_input directly and not input_stage, so no
// pad report is processed over the words they wrote.
constexpr std::uint32_t kW = kPadWorkAreaSecond;
// One word holds the stick option bits 18 and 19 and the HUD bits 12 to 14 together, so code that
// changes one group must leave the other as it was.
constexpr std::uint32_t kOptions = 0x313E50;
using pad_button::kL1;
using pad_button::kR1;
using pad_button::kCross;
using pad_button::kCircle;

// Pad 0's second work area with distinct stick values: left (x 0.5, y 1.5, raw 10, 11, new
// direction 2), right (x -2.5, y 3.5, raw 20, 21, new direction 6), and the button words.
void fill_area(const InputRig& r, std::uint16_t held) {
    // The area interleaves the raw bytes by axis: left x, right x, left y, right y. The latched
    // copy goes stick by stick instead, so 10, 20, 11, 21 here is read back as 10, 11, 20, 21 when
    // the sticks are not swapped.
    r.mem().write8(kW + pad_area::kRawSticks + 0, 10);
    r.mem().write8(kW + pad_area::kRawSticks + 1, 20);
    r.mem().write8(kW + pad_area::kRawSticks + 2, 11);
    r.mem().write8(kW + pad_area::kRawSticks + 3, 21);
    r.put_float(kW + pad_area::kAxisX, 0.5f);
    r.put_float(kW + pad_area::kAxisX + 4, -2.5f);
    r.put_float(kW + pad_area::kAxisY, 1.5f);
    r.put_float(kW + pad_area::kAxisY + 4, 3.5f);
    r.put16(kW + pad_area::kNewlyPushed, 2);
    r.put16(kW + pad_area::kNewlyPushed + 2, 6);
    // All four button words get the same value, so a test that must tell them apart has to
    // overwrite some of them after this call.
    r.put16(kW + pad_area::kHeld, held);
    r.put16(kW + pad_area::kPressed, held);
    r.put16(kW + pad_area::kRepeat, held);
    r.put16(kW + pad_area::kDoublePress, held);
}

// The latched sticks in the game's order, where first and second mean the order after any swap and
// not left and right.
struct Sticks {
    std::uint8_t raw[4];
    float x1, y1, x2, y2;
    std::int16_t d1, d2;
};

Sticks sticks(const InputRig& r) {
    Sticks s{};
    for (std::uint32_t i = 0; i < 4; ++i) s.raw[i] = r.mem().read8(kRawSticks + i);
    s.x1 = r.f32(kFirstStickX);
    s.y1 = r.f32(kFirstStickY);
    s.x2 = r.f32(kSecondStickX);
    s.y2 = r.f32(kSecondStickY);
    s.d1 = r.s16(kFirstNewDirection);
    s.d2 = r.s16(kSecondNewDirection);
    return s;
}

TEST(GameInput, LatchTakesTheSticksByTheSwapAndInvertBits) {
    const struct {
        std::uint32_t options;
        // The inversion acts on whichever stick ends up second. With only the swap bit set that is
        // the left one, so its y of 1.5 becomes -1.5 and its raw 11 becomes 244. The casts in the
        // table bring the complement, which is a negative int, back to a byte.
        Sticks want;
    } cases[] = {
        // Bit 19 clear: the second stick's y is negated and its raw y complemented.
        {0, {{10, 11, 20, static_cast<std::uint8_t>(~21)}, 0.5f, 1.5f, -2.5f, -3.5f, 2, 6}},
        {kOptionKeepSecondY, {{10, 11, 20, 21}, 0.5f, 1.5f, -2.5f, 3.5f, 2, 6}},
        // Bit 18: the right stick becomes the first.
        {kOptionSwapSticks | kOptionKeepSecondY, {{20, 21, 10, 11}, -2.5f, 3.5f, 0.5f, 1.5f, 6, 2}},
        {kOptionSwapSticks, {{20, 21, 10, static_cast<std::uint8_t>(~11)}, -2.5f, 3.5f, 0.5f, -1.5f, 6, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        InputRig r;
        fill_area(r, kCross);
        // Each button word from its own word of the work area.
        r.put16(kW + pad_area::kPressed, kCircle);
        r.put16(kW + pad_area::kRepeat, kL1);
        r.put16(kW + pad_area::kDoublePress, kR1);
        r.put32(kOptions, c.options);
        // Seeded with non-zero values, because words that started at 0 would pass the check at the
        // end even if the update never wrote them.
        r.put16(kZeroWordA, 0x1111);
        r.put16(kZeroWordB, 0x2222);
        InputSystems(r.sim).update_game_input();
        const Sticks s = sticks(r);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(s.raw[i], c.want.raw[i]) << i;
        // Exact comparison works because the values are only copied or negated, and halves such as
        // 2.5 have an exact float form.
        EXPECT_EQ(s.x1, c.want.x1);
        EXPECT_EQ(s.y1, c.want.y1);
        EXPECT_EQ(s.x2, c.want.x2);
        EXPECT_EQ(s.y2, c.want.y2);
        EXPECT_EQ(s.d1, c.want.d1);
        EXPECT_EQ(s.d2, c.want.d2);
        EXPECT_EQ(r.u16(kMsgPadHeld), kCross);
        EXPECT_EQ(r.u16(kMsgPadPressed), kCircle);
        EXPECT_EQ(r.u16(kMsgPadRepeat), kL1);
        EXPECT_EQ(r.u16(kMsgPadFourth), kR1);
        EXPECT_EQ(r.u16(kZeroWordA), 0);
        EXPECT_EQ(r.u16(kZeroWordB), 0);
    }
}

TEST(GameInput, OutsidePlayOrUnderAStoryFocusTheWordsAreZero) {
    // Each case breaks one condition only: modes 4 and 6 with no focus held (0xFFFF), then mode 5
    // with a focus of 3. Either condition alone must be enough to zero the words.
    const struct {
        std::uint8_t mode;
        std::uint16_t focus_save;
    } cases[] = {{4, 0xFFFF}, {6, 0xFFFF}, {5, 3}};
    for (const auto& c : cases) {
        InputRig r;
        fill_area(r, kCross);
        r.put32(kOptions, kOptionKeepSecondY);
        InputSystems(r.sim).update_game_input();  // latched in mode 5
        // The words must be non-zero here, or the zeros expected after the second update would
        // prove nothing.
        ASSERT_EQ(r.u16(kMsgPadHeld), kCross);
        r.sim.mission_mode = c.mode;
        r.put16(world_ee::kFocusB, c.focus_save);
        // The work area still holds the button and both sticks, so the zeros come from the mode or
        // the focus and not from an empty pad.
        InputSystems(r.sim).update_game_input();
        const Sticks s = sticks(r);
        for (const std::uint32_t a : {kMsgPadHeld, kMsgPadPressed, kMsgPadRepeat, kMsgPadFourth}) EXPECT_EQ(r.u16(a), 0);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(s.raw[i], 0) << i;
        EXPECT_EQ(s.x1, 0.0f);
        EXPECT_EQ(s.y1, 0.0f);
        EXPECT_EQ(s.x2, 0.0f);
        EXPECT_EQ(s.y2, 0.0f);
        EXPECT_EQ(s.d1, 0);
        EXPECT_EQ(s.d2, 0);
    }
}

TEST(GameInput, StickChordWithoutAllItsButtonsZeroesTheSticksOnly) {
    InputRig r;
    fill_area(r, kL1);
    // One of the two chord buttons is held. A check for any chord button would let the sticks
    // through, so the held word must contain the whole chord.
    r.put16(kStickChord, kL1 | kR1);
    InputSystems(r.sim).update_game_input();
    const Sticks s = sticks(r);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.raw[i], 0) << i;
    EXPECT_EQ(s.x1, 0.0f);
    EXPECT_EQ(s.y1, 0.0f);
    EXPECT_EQ(s.x2, 0.0f);
    EXPECT_EQ(s.y2, 0.0f);
    EXPECT_EQ(s.d1, 0);
    EXPECT_EQ(s.d2, 0);
    EXPECT_EQ(r.u16(kMsgPadHeld), kL1);
    EXPECT_EQ(r.u16(kMsgPadPressed), kL1);

    // The same rig is used again to show that the zeroing does not last: the next update takes the
    // sticks from the area afresh.
    fill_area(r, kL1 | kR1);  // the whole chord held: the sticks count
    InputSystems(r.sim).update_game_input();
    EXPECT_EQ(r.f32(kFirstStickX), 0.5f);
}

TEST(GameInput, ButtonMaskKeepsOnlyItsButtonsInAllFourWords) {
    // A mask of 0 means no restriction, not that every button is blocked, so the first case
    // expects all three buttons to come through.
    const struct {
        std::uint16_t mask, want;
    } cases[] = {{0, kCross | kCircle | kL1}, {kCross, kCross}};
    for (const auto& c : cases) {
        InputRig r;
        fill_area(r, kCross | kCircle | kL1);
        r.put16(kButtonMask, c.mask);
        InputSystems(r.sim).update_game_input();
        for (const std::uint32_t a : {kMsgPadHeld, kMsgPadPressed, kMsgPadRepeat, kMsgPadFourth})
            EXPECT_EQ(r.u16(a), c.want) << std::hex << a << " mask " << c.mask;
    }
}

TEST(GameInput, AxisLocksForbidTheirDirections) {
    // A lock zeroes its axis only when the value has the locked sign. With the negative x lock,
    // -2.0 becomes 0.0 while 2.0 stays, and y is untouched in both cases.
    const struct {
        std::uint16_t locks;
        float x, y, want_x, want_y;
    } cases[] = {
        {kLockNegativeX, -2.0f, 3.0f, 0.0f, 3.0f},  {kLockNegativeX, 2.0f, 3.0f, 2.0f, 3.0f},
        {kLockPositiveX, 2.0f, -3.0f, 0.0f, -3.0f}, {kLockNegativeY, 2.0f, -3.0f, 2.0f, 0.0f},
        {kLockPositiveY, 2.0f, 3.0f, 2.0f, 0.0f},   {kLockPositiveY | kLockNegativeX, -2.0f, 3.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        InputRig r;
        r.put_float(kFirstStickX, c.x);
        r.put_float(kFirstStickY, c.y);
        // The stick is given as the addresses of its x and y words, and the result is written back
        // in place.
        InputSystems(r.sim).lock_stick_axes(c.locks, kFirstStickX, kFirstStickY);
        EXPECT_EQ(r.f32(kFirstStickX), c.want_x) << c.locks;
        EXPECT_EQ(r.f32(kFirstStickY), c.want_y) << c.locks;
    }
}

// The script's lock words go to their own sticks: 0x3A8844 to the second, 0x3A8846 to the first.
TEST(GameInput, EachStickTakesItsOwnLockWord) {
    const struct {
        std::uint16_t second_locks, first_locks;
        // Only the four axis values are compared below. The raw bytes and directions in these
        // entries are fillers, so the cases say nothing about what a lock does to them.
        Sticks want;
    } cases[] = {
        {kLockNegativeX, 0, {{}, 0.5f, 1.5f, 0.0f, 3.5f, 0, 0}},
        {0, kLockPositiveX | kLockPositiveY, {{}, 0.0f, 0.0f, -2.5f, 3.5f, 0, 0}},
        {kLockPositiveY, kLockNegativeX, {{}, 0.5f, 1.5f, -2.5f, 0.0f, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second_locks * 16 + c.first_locks);
        InputRig r;
        fill_area(r, kCross);
        // Without this bit the second stick's y would be negated, and the expected 3.5 would not
        // hold.
        r.put32(kOptions, kOptionKeepSecondY);
        r.put16(kSecondStickLocks, c.second_locks);
        r.put16(kFirstStickLocks, c.first_locks);
        InputSystems(r.sim).update_game_input();
        const Sticks s = sticks(r);
        EXPECT_EQ(s.x1, c.want.x1);
        EXPECT_EQ(s.y1, c.want.y1);
        EXPECT_EQ(s.x2, c.want.x2);
        EXPECT_EQ(s.y2, c.want.y2);
    }
}

TEST(GameInput, BothModifiersHeldDropModifierTwosButtons) {
    InputRig r;
    r.put16(kAdvanceModifierA, kL1);
    r.put16(kAdvanceModifierB, kR1 | kCircle);
    fill_area(r, kL1 | kR1 | kCircle | kCross);
    InputSystems(r.sim).update_game_input();
    // The whole mask of modifier 2, circle included, leaves the held word once both modifiers are
    // down. The pressed word keeps all four buttons.
    EXPECT_EQ(r.u16(kMsgPadHeld), kL1 | kCross);
    EXPECT_EQ(r.u16(kMsgPadPressed), kL1 | kR1 | kCircle | kCross);

    fill_area(r, kR1 | kCross);  // modifier 2 alone stays
    InputSystems(r.sim).update_game_input();
    EXPECT_EQ(r.u16(kMsgPadHeld), kR1 | kCross);
}

TEST(GameInput, PadActionTestFollowsTheModifierRules) {
    // The binding's address matters, not only its contents. In mode 0 a held modifier blocks an
    // action, except that each modifier's own action still passes while that modifier is held.
    // This address has no such exception.
    constexpr std::uint32_t kPlain = 0x313D1A;
    const struct {
        const char* what;
        std::uint32_t binding;
        // Mode 0 wants neither modifier held, mode 1 wants modifier 1 and mode 2 wants modifier 2.
        // A modifier whose mask is 0 never counts as held, so a mode 1 action then cannot fire.
        std::uint16_t mode, mask, held, word, modifier1, modifier2;
        bool want;
    } cases[] = {
        {"plain, word has the button", kPlain, 0, kCross, 0, kCross, kL1, kR1, true},
        {"plain, word lacks it", kPlain, 0, kCross, 0, kCircle, kL1, kR1, false},
        {"plain, modifier 1 held", kPlain, 0, kCross, kL1, kCross, kL1, kR1, false},
        {"plain, modifier 2 held", kPlain, 0, kCross, kR1, kCross, kL1, kR1, false},
        {"modifier-1 action with modifier 1 held", kModifier1Action, 0, kL1, kL1, kL1, kL1, kR1, true},
        {"modifier-1 action with modifier 2 held", kModifier1Action, 0, kL1, kR1, kL1, kL1, kR1, false},
        {"modifier-2 action with modifier 2 held", kModifier2Action, 0, kR1, kR1, kR1, kL1, kR1, true},
        {"mode 1, modifier 1 held", kPlain, 1, kCross, kL1, kCross, kL1, kR1, true},
        {"mode 1, modifier 1 not held", kPlain, 1, kCross, 0, kCross, kL1, kR1, false},
        {"mode 1, modifier 1 mask 0", kPlain, 1, kCross, kL1, kCross, 0, kR1, false},
        {"mode 2, modifier 2 held", kPlain, 2, kCross, kR1, kCross, kL1, kR1, true},
        {"mode 2, only modifier 1 held", kPlain, 2, kCross, kL1, kCross, kL1, kR1, false},
    };
    for (const auto& c : cases) {
        InputRig r;
        r.put16(c.binding, c.mode);
        // Mode and button mask lie a fixed distance apart rather than side by side.
        r.put16(c.binding + kBindingMaskOffset, c.mask);
        r.put16(kAdvanceModifierA, c.modifier1);
        r.put16(kAdvanceModifierB, c.modifier2);
        // The modifiers are looked up in the held word, the action's own button in the word whose
        // address is passed. The first case therefore succeeds with cross in the pressed word and
        // nothing held.
        r.put16(kMsgPadHeld, c.held);
        r.put16(kMsgPadPressed, c.word);
        SimMemory mem = r.mem();
        EXPECT_EQ(pad_action_test(mem, kMsgPadPressed, c.binding), c.want) << c.what;
    }
}

TEST(GameInput, HudTogglesFlipTheirBitsAndTheAllToggleSetsOrClears) {
    const struct {
        std::uint32_t binding;
        std::uint32_t before, after;
    } cases[] = {
        {kHudToggleActions, 0, 1u << 12},
        {kHudToggleActions + 2, 1u << 13, 0},
        {kHudToggleActions + 4, 1u << 12, (1u << 12) | (1u << 14)},
        {kHudAllAction, (1u << 12) | (1u << 14), kOptionHudBits},  // two set: all three set
        {kHudAllAction, kOptionHudBits, 0},                         // all set: cleared
    };
    for (const auto& c : cases) {
        InputRig r;
        r.put16(c.binding + kBindingMaskOffset, pad_button::kSelect);
        fill_area(r, pad_button::kSelect);
        // The stick bit rides along in every case to show that a toggle changes HUD bits only.
        r.put32(kOptions, c.before | kOptionKeepSecondY);
        InputSystems(r.sim).update_game_input();
        EXPECT_EQ(r.u32(kOptions), c.after | kOptionKeepSecondY) << std::hex << c.binding << " " << c.before;
    }
}

TEST(GameInput, PauseRequestInPlay) {
    const struct {
        const char* what;
        // Window value 7 does not count as open: the absent pad case starts from 7 and ends at 1,
        // whereas 3 is kept.
        std::uint8_t mode, window;
        // Only status 3 with a zero second word is quiet. Any other pair in the table asks for the
        // pause without a button press, provided the mission is in play and no window is open.
        std::uint32_t status, status2;
        bool pause_flag;
        std::uint16_t pressed;
        std::uint8_t want;
    } cases[] = {
        {"digital pad 0", 5, 0, 2, 0, false, 0, 1},
        {"absent pad 0", 5, 7, 0, 0, false, 0, 1},
        {"second status word set", 5, 0, 3, 1, false, 0, 1},
        {"analog, quiet", 5, 0, 3, 0, false, 0, 0},
        {"pause buttons with the flag", 5, 0, 3, 0, true, pad_button::kStart, 1},
        {"pause buttons without the flag", 5, 0, 3, 0, false, pad_button::kStart, 0},
        {"a window already open", 5, 3, 2, 0, false, 0, 3},
        {"outside play", 4, 0, 2, 0, false, 0, 0},
    };
    for (const auto& c : cases) {
        InputRig r;
        r.sim.mission_mode = c.mode;
        r.mem().write8(0x3A88D0, c.window);
        r.put32(0x3AA220, c.status);
        r.put32(0x3AA224, c.status2);
        // The flag is given as bit 1 of this word, hence the value 2.
        r.put32(0x3A8868, c.pause_flag ? 2u : 0u);
        r.put16(0x313DAE, pad_button::kStart);
        // This goes to kPadPressed because a value put in kMsgPadPressed would be overwritten by
        // the latch during the update.
        r.put16(kPadPressed, c.pressed);
        InputSystems(r.sim).update_game_input();
        EXPECT_EQ(r.mem().read8(0x3A88D0), c.want) << c.what;
    }
}

// The camera dispatch runs from the input stage only outside the mission modes 32..37; camera mode
// 6 has no step and is reported each tick it is dispatched.
TEST(GameInput, InputStageRunsTheCameraOnlyOutsideModes32To37) {
    // The cases sit on both edges of the range, 31 and 32, then 37 and 38. The report count serves
    // as the probe for whether the dispatch ran.
    const struct {
        std::uint8_t mode;
        std::uint64_t reports;
    } cases[] = {{31, 1}, {32, 0}, {35, 0}, {37, 0}, {38, 1}, {5, 1}};
    for (const auto& c : cases) {
        InputRig r;
        r.sim.mission_mode = c.mode;
        r.put16(camera_ee::kCameraMode, 6);
        // Tells the stage that the pad areas are already written, so it does not process the
        // reports again.
        r.sim.pads_written = 1;
        input_stage(r.sim);
        // The text is the lookup key and must match the reported string exactly, since an unknown
        // text counts as 0 and would let the cases expecting 0 pass. The int conversion makes the
        // mode print as a number instead of a character.
        EXPECT_EQ(r.reported("FUN_00169798 camera mode 6"), c.reports) << int{c.mode};
    }
}

TEST(GameInput, InputStageAfterAFrameLatchesWhatTheFrameWrote) {
    InputRig r;
    r.sim.pads[0] = make_pad_report(kCross, 0xFF, 0x80, 0x80, 0x80);
    r.put32(kOptions, kOptionKeepSecondY);
    // With the flag clear the stage must fill the areas from the report before it latches them. In
    // the reverse order the latch would miss the cross button until the next tick.
    r.sim.pads_written = 0;
    input_stage(r.sim);
    EXPECT_EQ(r.u16(kMsgPadHeld), kCross);
    EXPECT_EQ(r.u16(kMsgPadPressed), kCross);
    // The axis value is shaped from the stick byte, so only its sign is checked here, while the
    // raw byte below arrives unchanged.
    EXPECT_GT(r.f32(kFirstStickX), 0.0f);
    EXPECT_EQ(r.mem().read8(kRawSticks), 0xFF);
}

}  // namespace
}  // namespace mr
