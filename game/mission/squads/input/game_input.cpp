// The input stage: pad 0's second work area latched into the game input words (or the words
// cleared), the script-set restrictions, the pause request and the HUD toggles; then the training
// step and the camera modes.
#include "game/audio/ee_sound.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/pad_work_area.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/input/input_systems.hpp"
#include "game/mission/squads/squad_stages.hpp"

namespace mr {

namespace {

using namespace input_ee;

constexpr std::uint8_t kPlayMode = 5;
constexpr std::uint8_t kWindowPause = 1;
constexpr std::uint8_t kWindowIdle = 7;
constexpr std::uint32_t kPadStatusAnalog = 3;
constexpr std::uint32_t kFlagPauseButtons = 1u << 1;  // of flow_ee::kMissionFlags

// The byte cast makes the subtraction wrap, so one comparison covers both ends: mode 31 becomes
// 255 and fails, while 32 to 37 become 0 to 5 and pass.
bool held_mode(const Simulation& sim) { return static_cast<std::uint8_t>(sim.mission_mode - 32) <= 5; }

}  // namespace

// Each lock bit silences one half of an axis: with only kLockNegativeX set, an x of -0.5 becomes 0
// and 0.5 passes. Only the floats are changed; the raw stick bytes keep their values.
void InputSystems::lock_stick_axes(std::uint16_t locks, std::uint32_t x_address, std::uint32_t y_address) {
    const float x = mem.read_float(x_address);
    if (((locks & kLockNegativeX) != 0 && x < 0.0f) || ((locks & kLockPositiveX) != 0 && x > 0.0f))
        mem.write_float(x_address, 0.0f);
    const float y = mem.read_float(y_address);
    if (((locks & kLockNegativeY) != 0 && y < 0.0f) || ((locks & kLockPositiveY) != 0 && y > 0.0f))
        mem.write_float(y_address, 0.0f);
}

void InputSystems::latch_input() {
    const std::uint32_t w = kPadWorkAreaSecond;
    const std::uint32_t options = mem.read32(ee_sound::kOptionWord);
    // s is the pad stick that feeds the first game stick and t the one that feeds the second. The
    // swap option makes them 1 and 0, and every stick offset below is scaled from them.
    const std::uint32_t s = (options & kOptionSwapSticks) != 0 ? 1 : 0;
    const std::uint32_t t = 1 - s;
    // The work area keeps both x bytes before both y bytes, while the game words go stick by
    // stick. With s = 1 the first stick takes bytes 1 and 3, the second bytes 0 and 2.
    mem.write8(kRawSticks + 0, mem.read8(w + pad_area::kRawSticks + s));
    mem.write8(kRawSticks + 1, mem.read8(w + pad_area::kRawSticks + 2 + s));
    mem.write8(kRawSticks + 2, mem.read8(w + pad_area::kRawSticks + t));
    mem.write8(kRawSticks + 3, mem.read8(w + pad_area::kRawSticks + 2 + t));
    // Floats go across as words: no arithmetic touches them.
    mem.write32(kFirstStickX, mem.read32(w + pad_area::kAxisX + 4 * s));
    mem.write32(kFirstStickY, mem.read32(w + pad_area::kAxisY + 4 * s));
    mem.write32(kSecondStickX, mem.read32(w + pad_area::kAxisX + 4 * t));
    mem.write32(kSecondStickY, mem.read32(w + pad_area::kAxisY + 4 * t));
    mem.write16(kFirstNewDirection, mem.read16(w + pad_area::kNewlyPushed + 2 * s));
    mem.write16(kSecondNewDirection, mem.read16(w + pad_area::kNewlyPushed + 2 * t));
    // Unless the option keeps it, the second stick's y is inverted after the swap, so this applies
    // to whichever pad stick ended up second. The float has its sign bit flipped and the raw byte
    // is complemented, 0x00 becoming 0xFF, so the two forms stay in step.
    if ((options & kOptionKeepSecondY) == 0) {
        mem.write32(kSecondStickY, mem.read32(kSecondStickY) ^ 0x80000000u);
        mem.write8(kRawSticks + 3, static_cast<std::uint8_t>(~mem.read8(kRawSticks + 3)));
    }
    mem.write16(kMsgPadPressed, mem.read16(w + pad_area::kPressed));
    mem.write16(kMsgPadHeld, mem.read16(w + pad_area::kHeld));
    mem.write16(kMsgPadRepeat, mem.read16(w + pad_area::kRepeat));
    mem.write16(kMsgPadFourth, mem.read16(w + pad_area::kDoublePress));
    // With both modifiers held, B's bits leave the held word, so A wins: pad_action_test then
    // refuses every mode 2 binding, and mode 1 bindings can still pass.
    const std::uint16_t held = mem.read16(kMsgPadHeld);
    const std::uint16_t modifier2 = mem.read16(kAdvanceModifierB);
    if ((held & mem.read16(kAdvanceModifierA)) != 0 && (held & modifier2) != 0)
        mem.write16(kMsgPadHeld, held & static_cast<std::uint16_t>(~modifier2));
    mem.write16(kZeroWordB, 0);
    mem.write16(kZeroWordA, 0);
}

// Zeroes what latch_input fills but leaves the restriction words (locks, chord, mask) alone, so a
// script's settings outlast the ticks without input.
void InputSystems::clear_input() {
    for (const std::uint32_t a : {kMsgPadFourth, kMsgPadRepeat, kMsgPadPressed, kMsgPadHeld, kFirstNewDirection,
                                  kSecondNewDirection, kZeroWordB, kZeroWordA})
        mem.write16(a, 0);
    for (std::uint32_t a = kFirstStickX; a <= kSecondStickY; a += 4) mem.write32(a, 0);
    for (std::uint32_t i = 0; i < 4; ++i) mem.write8(kRawSticks + i, 0);
}

void InputSystems::update_game_input() {
    if (sim->mission_mode == kPlayMode && mem.read16(world_ee::kFocusB) == 0xFFFF)
        latch_input();
    else
        clear_input();

    // A zero mask means no restriction, not that every button is blocked. It has to be applied
    // before the chord test and the HUD toggles, which read the masked words.
    if (const std::uint16_t mask = mem.read16(kButtonMask); mask != 0)
        for (const std::uint32_t a : {kMsgPadHeld, kMsgPadPressed, kMsgPadRepeat, kMsgPadFourth})
            mem.write16(a, mem.read16(a) & mask);

    // The locks test the sign after any swap and y inversion, so they act on the direction the
    // game sees, not on the pad's own.
    if (const std::uint16_t locks = mem.read16(kSecondStickLocks); locks != 0)
        lock_stick_axes(locks, kSecondStickX, kSecondStickY);
    if (const std::uint16_t locks = mem.read16(kFirstStickLocks); locks != 0)
        lock_stick_axes(locks, kFirstStickX, kFirstStickY);

    // All chord buttons must be held together: chord 0x0003 with held 0x0001 zeroes both sticks,
    // while the button words stay. The held word is already masked here, so a button mask that
    // drops a chord button also silences the sticks.
    if (const std::uint16_t chord = mem.read16(kStickChord);
        chord != 0 && (mem.read16(kMsgPadHeld) & chord) != chord) {
        for (std::uint32_t i = 0; i < 4; ++i) mem.write8(kRawSticks + i, 0);
        for (std::uint32_t a = kFirstStickX; a <= kSecondStickY; a += 4) mem.write32(a, 0);
        for (const std::uint32_t a : {kFirstNewDirection, kSecondNewDirection, kZeroWordB, kZeroWordA})
            mem.write16(a, 0);
    }

    if (sim->mission_mode == kPlayMode) {
        const std::uint8_t window = mem.read8(flow_ee::kWindowState);
        // A pause is requested only from these two window states, so a window in another state is
        // not overwritten.
        if (window == 0 || window == kWindowIdle) {
            const bool pause_buttons = (mem.read32(flow_ee::kMissionFlags) & kFlagPauseButtons) != 0 &&
                                       (mem.read16(kPadPressed) & mem.read16(kPauseButtons)) != 0;
            // The mission flag gates only the buttons. A status other than 3 asks for the pause by
            // itself, so pulling out pad 0 or switching it to digital is enough.
            if (mem.read32(flow_ee::kPad0Status) != kPadStatusAnalog ||
                mem.read32(flow_ee::kPad0Status + kPadStatusSecond) != 0 || pause_buttons)
                mem.write8(flow_ee::kWindowState, kWindowPause);
        }
    }

    // All toggles work on one local copy that is written back once at the end, so several presses
    // in the same tick combine.
    std::uint32_t options = mem.read32(ee_sound::kOptionWord);
    for (std::uint32_t k = 0; k < 3; ++k)
        if (pad_action_test(mem, kMsgPadPressed, kHudToggleActions + 2 * k)) options ^= 1u << (12 + k);
    // A partly lit HUD is filled before it is cleared: with only bit 13 set, the first press sets
    // bits 12 to 14 and the next clears them. The test sees the single toggles made just above.
    if (pad_action_test(mem, kMsgPadPressed, kHudAllAction)) {
        if ((options & kOptionHudBits) == kOptionHudBits)
            options &= ~kOptionHudBits;
        else
            options |= kOptionHudBits;
    }
    mem.write32(ee_sound::kOptionWord, options);
}

// The modifiers are always checked against the held word, even when pad_word names the pressed or
// repeat buttons.
bool pad_action_test(SimMemory& mem, std::uint32_t pad_word, std::uint32_t binding) {
    const std::uint16_t held = mem.read16(kMsgPadHeld);
    const std::uint16_t mode = mem.read16(binding);
    // Modes 1 and 2 need their modifier down. One shared bit is enough, and a modifier mask of 0
    // makes the action unreachable.
    if (mode == 1 || mode == 2) {
        const std::uint16_t modifier = mem.read16(mode == 1 ? kAdvanceModifierA : kAdvanceModifierB);
        if (modifier == 0 || (held & modifier) == 0) return false;
    } else {
        // Other bindings are refused while a modifier is down, so one button can serve a plain and
        // a modified action. The modifier actions are exempt from their own check because their
        // mask is the modifier itself: 0x313D54 + 152 is 0x313DEC, kAdvanceModifierA.
        if (binding != kModifier1Action && (held & mem.read16(kAdvanceModifierA)) != 0) return false;
        if (binding != kModifier2Action && (held & mem.read16(kAdvanceModifierB)) != 0) return false;
    }
    return (mem.read16(pad_word) & mem.read16(binding + kBindingMaskOffset)) != 0;
}

// Gives the plain latch without mask, locks, chord, pause or HUD handling; those run only in
// update_game_input, which latches or clears the words anew.
void latch_game_input(Simulation& sim) {
    const EeFpuScope fpu;
    InputSystems(sim).latch_input();
}

void clear_game_input(Simulation& sim) {
    const EeFpuScope fpu;
    InputSystems(sim).clear_input();
}

void input_stage(Simulation& sim) {
    InputSystems in(sim);
    // The work areas must be filled before update_game_input latches from them. A non-zero
    // pads_written skips the step here.
    if (sim.pads_written == 0) in.write_pad_work_areas();
    in.update_game_input();
    // In modes 32 to 37 the input words have still been updated above, but the training step and
    // camera stand still.
    if (!held_mode(sim)) {
        in.training_step();
        in.camera_modes();
    }
}

}  // namespace mr
