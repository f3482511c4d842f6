// The in-mission OPTIONS screen frame by frame over a mission's memory: the main list, the option
// word's switches, the controller sub-screen's presets and lists, and the game settings' reset.
#include "game/audio/ee_sound.hpp"
#include "game/machine/pad_work_area.hpp"
#include "game/machine/sound_request.hpp"
#include "tests/support/ui_layer_fixture.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace mr::options_screen_test {
namespace {

using test::kUiScratch;
using test::UiPuts;

// Offsets the tests use in this block: +0 the sprite set's address, +84 and +164 the lists under
// modifiers 1 and 2, +244, +246 and +248 the three list counts, +250 the column and +252 the
// preset shown. The last two are read back as signed halves.
constexpr std::uint32_t kW = kUiScratch + 0x100;  // the options work area
constexpr std::uint32_t kSet = kUiScratch + 0x300;
// A sprite takes 56 bytes with its colour word at +52, so 62 of them fill 0xD80 bytes and end at
// kUiScratch + 0x1180, short of kPackets.
constexpr std::uint32_t kSprites = kUiScratch + 0x400;  // 62 sprites
constexpr std::uint32_t kPackets = kUiScratch + 0x2000;  // PrimPackets and buffers
constexpr std::uint32_t kPrompt = kUiScratch + 0x3000;
constexpr std::uint32_t kAnswers = kUiScratch + 0x3100;
constexpr std::uint32_t kPatterns = kUiScratch + 0x3200;

constexpr std::uint32_t kOptionWord = 0x313E50, kDefaultWord = 0x31BB84;
// The configuration is 304 (0x130) bytes, so it ends exactly at kCurrentPreset: 0x313D14 + 0x130 =
// 0x313E44. A write past its end changes the current preset's number.
constexpr std::uint32_t kConfig = 0x313D14, kPresets = 0x3417A8, kCurrentPreset = 0x313E44;
// The cursor's rows are 0 vibration, 1 sound output, 2 controller, 3 game settings, 4 records and
// 5 EXIT. With kSubScreen at 1, the row under the cursor tells which sub-screen runs, so tests
// that start inside one set both bytes.
constexpr std::uint32_t kFirstFrame = 0x3A8CFC, kSubScreen = 0x3A8CFD, kCursor = 0x3A8CFE;
constexpr std::uint32_t kSettingsRow = 0x3A8C71, kSettingsConfirm = 0x3A8C72;

constexpr std::uint16_t kUp = 0x1000, kDown = 0x4000, kLeft = 0x8000, kCross = 0x40, kTriangle = 0x10;

// Button entry j of a 304-byte configuration at `base`: its modifier kind and button.
void entry(UiPuts& p, std::uint32_t base, std::uint32_t j, std::uint16_t kind, std::uint16_t button) {
    // Entry 40's button lies at base + 0xAA + 80, the address many tests read back. Indexes up to
    // 66 stay inside the block; 67 would land at offset 304, on the next preset.
    p.put16(base + 0x12 + 2 * j, kind).put16(base + 0xAA + 2 * j, button);
}

// Builds a state in which the screen can run: list, packets, prompt, patterns and presets all
// reachable through their pointers. It is returned by value so that a test can add or replace
// writes before it builds its rig.
UiPuts options_data() {
    UiPuts p;
    p.put32(ee_sound::kEffectsEnable, 1).put32(ee_sound::kEffectTable, 200);
    p.put32(0x3A8CE4, kW).put32(kW, kSet).sprite_set(kSet, kUiScratch + 0x380, 0, 0, kSprites, 0, 62);
    p.put32(0x3A8CE8, kPackets + 0xE00);  // the window lines: fields without lines
    p.put32(0x3A8CEC, kPackets).put32(kPackets, kPackets + 0x10);
    p.put32(0x3A95DC, kPackets + 0x20).prim_packet(kPackets + 0x20, kPackets + 0x100);
    p.put32(0x3A8CF0, kPackets + 0x40).prim_packet(kPackets + 0x40, kPackets + 0x600);
    p.put32(0x3A8EF4, kPrompt).put32(0x3A8EF8, kAnswers).sprite_set(kAnswers, kUiScratch + 0x3180, 0, 0, kUiScratch + 0x3400, 0, 4);
    for (std::uint32_t i = 0; i < 64; ++i) p.put16(kPrompt + 2 * i, 0xFFFF);
    // Byte +146, the answer selected, is not set here: the screen itself sets it when a confirm
    // opens.
    p.put16(kPrompt + 130, 0xFFFF).put8(kPrompt + 144, 2).put8(kPrompt + 145, 2);
    // Vibration patterns 0..4 at their own offsets.
    p.put32(ee_sound::kPatternTable, kPatterns);
    // Records are 8 bytes apart and hold offsets from the table's start: pattern 2 has 0x40 + 0x20
    // = 0x60, hence the kPatterns + 0x60 that the vibration test expects.
    for (std::uint32_t i = 0; i < 5; ++i) p.put32(kPatterns + 8 * i, 0x40 + 0x10 * i);
    p.put8(kFirstFrame, 1).put8(0x3A8C70, 1);
    // Presets n: entry 40's button is 0x100 + n, so each preset is told by it.
    for (std::uint32_t n = 0; n < 8; ++n) entry(p, kPresets + 304 * n, 40, 0, static_cast<std::uint16_t>(0x100 + n));
    // The live configuration starts out agreeing with preset 3 at entry 40, and the current preset
    // byte names 3, so a later 0x104 or 0x105 there shows that another preset was loaded.
    entry(p, kConfig, 40, 0, 0x103);
    p.put8(kCurrentPreset, 3);
    return p;
}

// Runs the options screen on a memory image of its own. A new rig for each case keeps the cases
// apart, while repeated frame() calls on one rig carry the cursor, sub-screen and backups forward,
// as the longer tests need.
struct OptionsRig {
    test::MissionUiRig rig;
    explicit OptionsRig(const UiPuts& p = options_data()) : rig(p) {}

    // Runs one frame and returns 1 when the screen closes, 0 while it stays open. Sounds are
    // cleared first, so effects() reports this frame alone, and both pad halves are rewritten, so
    // a button left out is no longer down. A button in `repeat` but not in `pressed` stands for
    // one being held.
    std::int32_t frame(std::uint16_t pressed = 0, std::uint16_t repeat = 0) {
        rig.sounds().clear();
        auto m = rig.mem();
        m.write16(kPadPressed, pressed);
        m.write16(kPadRepeat, repeat);
        return rig.ui().options_screen(0);
    }
    std::uint8_t byte(std::uint32_t at) { return rig.mem().read8(at); }
    std::uint32_t word(std::uint32_t at) { return rig.mem().read32(at); }
    std::uint16_t half(std::uint32_t at) { return rig.mem().read16(at); }
    // Gives the effect ids alone: motor and output requests in the same queue are left out, so the
    // switch test counts those itself.
    std::vector<std::uint32_t> effects() { return test::effect_ids(rig.sounds()); }
};

// Holding a direction moves the cursor but stops at either end; wrapping needs a fresh press. With
// up and down both fresh at row 0, both moves are made, so the cursor is back at 0 after two move
// sounds.
TEST(OptionsScreen, MainListEdges) {
    struct Case {
        const char* name;
        std::uint8_t cursor;
        std::uint16_t pressed, repeat;
        std::int32_t result;
        std::uint8_t cursor_after;
        std::vector<std::uint32_t> sounds;
    };
    const Case cases[] = {
        {"triangle jumps to EXIT with the cancel sound", 2, kTriangle, 0, 0, 5, {88}},
        {"triangle at EXIT stays", 5, kTriangle, 0, 0, 5, {}},
        {"cross on EXIT closes", 5, kCross, 0, 1, 0, {87}},
        {"held up stays at 0", 0, 0, kUp, 0, 0, {}},
        {"a fresh up wraps to EXIT", 0, kUp, kUp, 0, 5, {93}},
        {"a fresh up then down in one frame", 0, kUp | kDown, kUp | kDown, 0, 0, {93, 93}},
        {"held down moves", 3, 0, kDown, 0, 4, {93}},
        {"held down stops at EXIT", 5, 0, kDown, 0, 5, {}},
        {"a fresh down at EXIT wraps", 5, kDown, kDown, 0, 0, {93}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OptionsRig r;
        // The first-frame flag is still 1 here, so these cases also show that the first frame
        // keeps the cursor it finds.
        r.rig.mem().write8(kCursor, c.cursor);
        EXPECT_EQ(r.frame(c.pressed, c.repeat), c.result);
        EXPECT_EQ(r.byte(kCursor), c.cursor_after);
        EXPECT_EQ(r.effects(), c.sounds);
        // Closing sets the flag again, so the next opening counts as a first frame and takes new
        // backups.
        EXPECT_EQ(r.byte(kFirstFrame), c.result == 1 ? 1 : 0);
    }
}

TEST(OptionsScreen, TheFirstFrameTakesTheBackups) {
    OptionsRig r;
    // Must be written before the frame, since the copy at 0x3A95D8 is taken during it.
    r.rig.mem().write32(kOptionWord, 0x12345678);
    r.frame();
    EXPECT_EQ(r.word(0x3A95D8), 0x12345678u);
    EXPECT_EQ(r.half(0x1EE4810 + 0xAA + 80), 0x103) << "the configuration backed up";
    EXPECT_EQ(r.byte(kFirstFrame), 0);
}

// The arrows (sprites 17..20, 22, 23) pulse by a counter that rises 16 a frame step: their alpha
// is its low byte while its bit 8 is set, else that of its complement; sprite 21 keeps its colour.
TEST(OptionsScreen, TheArrowsPulseByTheFrameStep) {
    constexpr std::uint32_t kCounter = 0x3A95D0;
    struct Case {
        std::uint16_t counter;
        std::uint32_t step;
        std::uint16_t after;
        std::uint8_t alpha;
    };
    // The counter is advanced before the alpha is taken: 0x0000 with step 2 gives 0x0020, bit 8
    // clear, so 0xFF - 0x20 = 0xDF; 0x0150 with step 3 gives 0x0180, bit 8 set, so 0x80. The pulse
    // repeats every 512 counts, which divides 65536, so the 16-bit wrap in the last case causes no
    // jump.
    for (const Case c : {Case{0x0000, 2, 0x0020, 0xDF}, Case{0x00F0, 1, 0x0100, 0x00}, Case{0x0150, 3, 0x0180, 0x80},
                         Case{0x01F0, 1, 0x0200, 0xFF}, Case{0xFFF0, 2, 0x0010, 0xEF}}) {
        SCOPED_TRACE(testing::Message() << c.counter << " step " << c.step);
        OptionsRig r;
        r.rig.world.frame_delta = c.step;
        r.rig.mem().write16(kCounter, c.counter);
        r.frame();
        EXPECT_EQ(r.half(kCounter), c.after);
        for (const std::uint32_t n : {17u, 18u, 19u, 20u, 22u, 23u})
            EXPECT_EQ(r.word(kSprites + 56 * n + 52), 0x808080u | std::uint32_t{c.alpha} << 24) << n;
        EXPECT_EQ(r.word(kSprites + 56 * 21 + 52), 0x80808080u);
    }
}

// Cross flips bit 20 on row 0 and bit 21 on row 1. Either switch applies the whole option word:
// the vibration byte follows bit 20 and the driver is told the output even when the other bit was
// flipped.
TEST(OptionsScreen, VibrationAndSoundSwitches) {
    struct Case {
        const char* name;
        std::uint8_t cursor;
        std::uint32_t options_before, options_after;
        std::uint32_t pattern;  // the vibration state's pattern afterwards
        bool motors_stopped;
        std::uint8_t vibration_byte;
        std::uint32_t output;  // what the sound driver is told: 1 with bit 21, else 2
    };
    const Case cases[] = {
        {"vibration on gives pattern 2", 0, 0, 0x100000, kPatterns + 0x60, false, 1, 2},
        {"vibration off stops", 0, 0x100000, 0, 0, true, 0, 2},
        {"sound output flips bit 21", 1, 0x100000, 0x300000, 0, false, 1, 1},
        {"sound output flips it back", 1, 0x300000, 0x100000, 0, false, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OptionsRig r;
        r.rig.mem().write8(kCursor, c.cursor);
        r.rig.mem().write32(kOptionWord, c.options_before);
        // A marker that is neither 0 nor a pattern address, so a 0 afterwards proves that
        // switching off cleared the state.
        r.rig.mem().write32(ee_sound::kVibrationState, 0x777);
        EXPECT_EQ(r.frame(kCross), 0);
        EXPECT_EQ(r.word(kOptionWord), c.options_after);
        EXPECT_EQ(r.byte(ee_sound::kVibrationEnable), c.vibration_byte);
        if (c.cursor == 0) {
            EXPECT_EQ(r.word(ee_sound::kVibrationState), c.pattern);
        }
        std::size_t motors = 0;
        for (const SoundRequest& q : r.rig.sounds()) motors += q.kind == kSoundPadMotors ? 1 : 0;
        EXPECT_EQ(motors, c.motors_stopped ? 2u : 0u);
        std::vector<std::uint32_t> outputs;
        for (const SoundRequest& q : r.rig.sounds())
            if (q.kind == 9) outputs.push_back(q.param);
        // Comparing whole vectors also demands exactly one output request in the frame.
        EXPECT_EQ(outputs, std::vector<std::uint32_t>{c.output});
        EXPECT_EQ(r.effects(), std::vector<std::uint32_t>{91});
    }
}

// Presets do not wrap: at 0 and 7 the press is silent and even the column stays. Moving copies the
// new preset into the live configuration and returns to column 0, but the current preset byte
// changes only when cross accepts the preset shown.
TEST(OptionsScreen, ControllerPresetsAndCancel) {
    struct Case {
        const char* name;
        std::int16_t shown, column;
        std::uint16_t pressed;
        std::uint8_t result_sub_screen;
        std::int16_t shown_after, column_after;
        std::uint16_t entry40_after;
        std::uint8_t current_after;
        std::vector<std::uint32_t> sounds;
    };
    const Case cases[] = {
        {"down at preset 7 does nothing", 7, 1, kDown, 1, 7, 1, 0x103, 3, {}},
        {"up at preset 0 does nothing", 0, 1, kUp, 1, 0, 1, 0x103, 3, {}},
        {"down loads the next preset, column 0", 4, 1, kDown, 1, 5, 0, 0x105, 3, {93}},
        {"up loads the previous preset", 4, 0, kUp, 1, 3, 0, 0x103, 3, {93}},
        {"cross keeps the preset shown", 6, 0, kCross, 0, 6, 0, 0x103, 6, {87}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OptionsRig r;
        auto m = r.rig.mem();
        m.write8(kCursor, 2);
        m.write8(kSubScreen, 1);
        // Starting inside the sub-screen skips its opening, which would have set the preset shown,
        // so it is written by hand. This is also why the cross case ends with 0x103 beside preset
        // 6: cross stores the number and loads nothing.
        m.write16(kW + 252, static_cast<std::uint16_t>(c.shown));
        m.write16(kW + 250, static_cast<std::uint16_t>(c.column));
        EXPECT_EQ(r.frame(c.pressed), 0);
        EXPECT_EQ(r.byte(kSubScreen), c.result_sub_screen);
        EXPECT_EQ(static_cast<std::int16_t>(r.half(kW + 252)), c.shown_after);
        EXPECT_EQ(static_cast<std::int16_t>(r.half(kW + 250)), c.column_after);
        EXPECT_EQ(r.half(kConfig + 0xAA + 80), c.entry40_after);
        EXPECT_EQ(r.byte(kCurrentPreset), c.current_after);
        EXPECT_EQ(r.effects(), c.sounds);
    }
}

TEST(OptionsScreen, ControllerColumnsMoveByTheListsThatHaveEntries) {
    // Column 0 the plain buttons, 1 those under modifier 1 (entry 23's button), 2 those under
    // modifier 2 (entry 24's). Left from 1 goes to 2 when list 3 has entries, else to 0; Left from
    // 2 goes to 0; Right from 1 goes to 0; Left from 0 goes to 1 when both lists have entries.
    struct Case {
        const char* name;
        bool second, third;  // lists 2 and 3 have an entry
        std::int16_t column;
        std::uint16_t pressed;
        std::int16_t column_after;
    };
    const Case cases[] = {
        {"left from 1 with list 3", true, true, 1, kLeft, 2},
        {"left from 1 without list 3", true, false, 1, kLeft, 0},
        {"left from 2", true, true, 2, kLeft, 0},
        {"right from 1", true, true, 1, 0x2000, 0},
        {"left from 0 with both lists", true, true, 0, kLeft, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiPuts p = options_data();
        entry(p, kConfig, 23, 0, 0x4);
        entry(p, kConfig, 24, 0, 0x8);
        // Kind 1 files entry 30 under modifier 1 and kind 2 files entry 31 under modifier 2. The
        // test writes no list counts, so the frame has to work them out from these entries.
        if (c.second) entry(p, kConfig, 30, 1, 0x80);
        if (c.third) entry(p, kConfig, 31, 2, 0x40);
        OptionsRig r(p);
        auto m = r.rig.mem();
        m.write8(kCursor, 2);
        m.write8(kSubScreen, 1);
        m.write16(kW + 252, 3);
        m.write16(kW + 250, static_cast<std::uint16_t>(c.column));
        EXPECT_EQ(r.frame(c.pressed), 0);
        EXPECT_EQ(static_cast<std::int16_t>(r.half(kW + 250)), c.column_after);
        EXPECT_EQ(r.effects(), std::vector<std::uint32_t>{93});
        EXPECT_EQ(r.byte(kSubScreen), 1);
    }
}

// Cancel works in two steps whose order matters: the backup goes back first, then the current
// preset is loaded over it. Entry 42 shows the order: the backup holds 0x55 there, so ending on 0
// means the preset came last.
TEST(OptionsScreen, CancellingTheControllerScreenRestoresTheBlockAndReloadsTheCurrentPreset) {
    UiPuts p = options_data();
    entry(p, kConfig, 42, 0, 0x55);  // the block as opened differs from preset 3
    OptionsRig r(p);
    r.rig.mem().write8(kCursor, 2);
    r.frame(kCross);  // opens the controller screen: the backup and the preset shown
    EXPECT_EQ(r.byte(kSubScreen), 1);
    EXPECT_EQ(r.half(kW + 252), 3);
    // Two presses go from preset 3 to 4 to 5, which puts 0x105 in entry 40 while the current
    // preset byte stays 3, the number that cancel goes back to.
    r.frame(kDown);
    r.frame(kDown);
    EXPECT_EQ(r.half(kConfig + 0xAA + 80), 0x105);
    r.rig.mem().write16(kConfig + 0xAA + 82, 0x4444);  // a change the backup does not hold
    r.frame(kTriangle);
    EXPECT_EQ(r.effects(), std::vector<std::uint32_t>{88});
    EXPECT_EQ(r.byte(kSubScreen), 0);
    EXPECT_EQ(r.half(kConfig + 0xAA + 80), 0x103) << "preset 3 (byte 0x313E44) loaded again";
    EXPECT_EQ(r.half(kConfig + 0xAA + 82), 0) << "the block restored, then the preset over it";
    EXPECT_EQ(r.half(kConfig + 0xAA + 84), 0) << "preset 3 holds no entry 42";
    EXPECT_EQ(r.byte(kCurrentPreset), 3);
}

// Calls the list builder directly, without a frame, and reads the counts and entries it leaves in
// the work area.
TEST(OptionsScreen, ControllerListsByModifierKeepTwentyEach) {
    UiPuts p = options_data();
    entry(p, kConfig, 23, 0, 0x4);  // the two modifier buttons
    entry(p, kConfig, 24, 0, 0x8);
    entry(p, kConfig, 40, 0, 0);
    // The range takes in entry 40, replacing its plain button, so that entry counts under modifier
    // 1 and not in the first list.
    for (std::uint32_t j = 30; j < 55; ++j) entry(p, kConfig, j, 1, 0x80);  // 25 entries under modifier 1
    entry(p, kConfig, 2, 0, 0);  // a direct pair: modifier 0x8 (second list), button 0x20
    // Direct pairs are kept in two other arrays of the block, at +4 and +0x9C, indexed by the same
    // entry number. Modifier 0x8 equals entry 24's button, so the pair goes to the list at +164 as
    // number 2 with button 0x20.
    p.put16(0x313D18 + 4, 0x8).put16(0x313DB0 + 4, 0x20);
    entry(p, kConfig, 7, 0, 0x1000);  // Up is no entry of the first list
    entry(p, kConfig, 8, 0, 0x200);
    OptionsRig r(p);
    r.rig.ui().key_config_lists();
    EXPECT_EQ(r.half(kW + 244), 3u) << "23, 24 and 8";
    EXPECT_EQ(r.half(kW + 246), 20u) << "25 qualify; the list holds 20";
    EXPECT_EQ(r.half(kW + 248), 1u);
    EXPECT_EQ(r.half(kW + 84), 30u);
    // List entries are 4 bytes with the entry number first, so slot 19 holds 30 + 19 = 49 and
    // entries 50 to 54 are dropped. Twenty slots from +84 end at +164, where the next list begins;
    // one more would overwrite it.
    EXPECT_EQ(r.half(kW + 84 + 4 * 19), 49u);
    EXPECT_EQ(r.half(kW + 164), 2u);
    EXPECT_EQ(r.half(kW + 166), 0x20u);
}

TEST(OptionsScreen, ResettingTheGameSettingsChangesOnlyTheirBits) {
    UiPuts p = options_data();
    // The default has every bit set and the current word has the reset's bits clear, so each bit
    // the reset takes turns to 1, while bits 24 to 31 staying 0 show that the default is not
    // copied whole.
    p.put32(kOptionWord, 0x00F00000).put32(kDefaultWord, 0xFFFFFFFF);
    OptionsRig r(p);
    auto m = r.rig.mem();
    m.write8(kCursor, 3);
    m.write8(kSubScreen, 1);
    r.frame();  // enters the settings at row 0
    // Row 10 is the reset. It is written after the entering frame because that frame puts the row
    // back to 0.
    m.write8(kSettingsRow, 10);
    r.frame(kCross);
    EXPECT_EQ(r.byte(kSettingsConfirm), 1);
    EXPECT_EQ(r.byte(kPrompt + 146), 1) << "the confirm starts on its second answer";
    // Answer 0 carries out the reset. The confirm opens on 1, so reaching 0 takes a deliberate
    // move, made here by writing the byte.
    m.write8(kPrompt + 146, 0);
    r.frame(kCross);
    EXPECT_EQ(r.byte(kSettingsConfirm), 0);
    EXPECT_EQ(r.word(kOptionWord), 0x00F00000u | 0xF8323u);
    // A row switch flips its bit; triangle leaves the settings.
    m.write8(kSettingsRow, 3);
    r.frame(kLeft);
    // 0x00FF8323 with bit 8 flipped is 0x00FF8223.
    EXPECT_EQ(r.word(kOptionWord), (0x00F00000u | 0xF8323u) ^ 0x100u);
    r.frame(kTriangle);
    EXPECT_EQ(r.byte(kSubScreen), 0);
    EXPECT_EQ(r.effects(), std::vector<std::uint32_t>{88});
}

// Cross only opens the records; they first run on the following frame, find no buffer and leave.
// The counter's value of 1 over both frames confirms that the opening frame did not run them.
TEST(OptionsScreen, RecordsItemLeavesWhenTheRecordsAreLeft) {
    UiPuts p = options_data();
    p.put8(0x3A8E32, 1);  // the records' first call to come
    OptionsRig r(p);
    r.rig.world.run_time_block = {};  // a bare boot: the records leave at once
    r.rig.mem().write8(kCursor, 4);
    r.frame(kCross);
    EXPECT_EQ(r.byte(kSubScreen), 1);
    r.frame();
    EXPECT_EQ(r.byte(kSubScreen), 0);
    EXPECT_EQ(r.rig.sim.hit_counters().count("FUN_001ed058 records buffer (no run-time block: bare boot)"), 1u);
}

TEST(OptionsScreen, WithoutItsSpriteTableTheScreenCloses) {
    UiPuts p = options_data();
    // Replaces the set's address that options_data() wrote. With 0 there, the very first frame
    // returns the closing result without any button pressed.
    p.put32(kW, 0);
    OptionsRig r(p);
    EXPECT_EQ(r.frame(), 1);
    EXPECT_EQ(r.rig.sim.not_ported_by_text().count("FUN_001d6988 options screen without its sprite table (gp-0x648C)"), 1u);
}

}  // namespace
}  // namespace mr::options_screen_test
