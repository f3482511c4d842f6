// The mission's screen fades and screen transitions. The channel words live in EE as in the front
// end and share its steps (gfx/screen_fades.hpp); a running slide's per-line state lives in the
// Simulation (its transition record, and the line offsets in `raster_table` for the 2D layer), and
// the slide draws from a generator of its own, seeded from the World's.
#include "game/gfx/ee_draw_state.hpp"
#include "game/gfx/screen_fades.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/flow/mission_systems.hpp"

#include <algorithm>

namespace mr {

namespace {

using namespace flow_ee;
using namespace screen_fx;

// Runs a brightness fade and a line-by-line slide side by side. screen_fade picks a length and a
// slide kind, sets the fade ramp on channel 1 and starts the slide in slot 1, where setup gives
// each line a start position and a speed of its own. Each transition_step then takes a frame off
// the slot's counter, moves the lines and reports in `raster_modes` whether the slide is running
// or held at its end. fade_done checks fade and slide together. There is one slide record for all
// slots, so a new line slide replaces the one before.
constexpr std::uint16_t kRunning = 0x0001;
constexpr std::uint16_t kCovered = 0x0100;

// Unsigned, so it wraps at 32 bits. Draws use bit 16 and up, since the low bits of such a
// generator repeat after a few steps.
std::uint32_t seed_step(std::uint32_t seed) { return seed * 7 + 5; }

// A line's word with its offset in the halfword of the slide's axis.
std::uint32_t line_word(std::uint32_t word, bool horizontal, std::int32_t offset) {
    // Going through 16 bits keeps a negative offset's sign out of the other half: -3 put into
    // 0x0005000A gives 0x0005FFFD horizontally and 0xFFFD000A vertically.
    const auto h = static_cast<std::uint16_t>(offset);
    return horizontal ? (word & 0xFFFF0000u) | h : (word & 0x0000FFFFu) | std::uint32_t{h} << 16;
}

}  // namespace

// The level falls from 128 to 0 in equal steps, -2 a frame for 64 frames.
void UiSystems::fade_in(std::int32_t frames, std::int32_t channel) {
    EeFpuScope fpu;
    fade_set(mem, channel, 128.0f, 0.0f, static_cast<std::uint16_t>(frames), ee_div(-128.0f, eefp::cvtsi2ss(frames)));
}

void UiSystems::fade_out(std::int32_t frames, std::int32_t channel) {
    EeFpuScope fpu;
    fade_set(mem, channel, 0.0f, 128.0f, static_cast<std::uint16_t>(frames), ee_div(128.0f, eefp::cvtsi2ss(frames)));
}

void UiSystems::fade_step(std::int32_t channel) { screen_fx::fade_step(mem, channel); }

std::int32_t UiSystems::fade_level_state(std::int32_t channel) { return screen_fx::fade_level_state(mem, channel); }

void UiSystems::screen_fade(std::int32_t direction, std::int32_t style) {
    // A one-frame slide of kind 2, with the fade channel left untouched.
    if (direction == -1) {
        screen_transition(1, 2, 1);
        return;
    }
    const bool late_part = MissionSystems(*sim).campaign_part() >= 2;
    std::int32_t frames = 0;
    std::int32_t kind = 0;
    {
        EeFpuScope fpu;
        const float rate = eefp::cvtsi2ss(static_cast<std::int32_t>(mem.read32(kFramesPerSecond)));
        const bool to_black = direction == 1;
        // Leaves before the fade or the slide is set, so both stay as they were.
        if ((direction != 0 && direction != 1) || style < 0 || style > 2) {
            sim->report_not_ported("FUN_00175910 fade parameters outside the original's cases", -1);
            return;
        }
        // One second's worth of frames unless a case changes it. At 60 a second, styles 0 and 1
        // take 120 frames to black and 60 back; style 2 scales the rate by a factor read from
        // memory.
        float n = rate;
        switch (style) {
            case 0:
                kind = to_black ? (late_part ? 7 : 3) : (late_part ? 6 : 2);
                if (to_black) n = eefp::mulss(2.0f, rate);
                break;
            case 1:
                kind = to_black ? 5 : 8;
                if (to_black) n = eefp::mulss(2.0f, rate);
                break;
            default:
                kind = to_black ? 1 : 4;
                n = eefp::mulss(rate, mem.read_float(to_black ? kFadeType2ToBlack : kFadeType2FromBlack));
                break;
        }
        frames = f2i_sat(n);
        // The ramp divides by the converted count, not by n, so that its steps fit the frames that
        // are really counted.
        const float f = eefp::cvtsi2ss(frames);
        if (to_black)
            fade_set(mem, 1, 0.0f, 128.0f, static_cast<std::uint16_t>(frames), ee_div(128.0f, f));
        else
            fade_set(mem, 1, 128.0f, 0.0f, static_cast<std::uint16_t>(frames), ee_div(-128.0f, f));
    }
    screen_transition(frames, kind, 1);
}

// Fade and slide must both have ended. Directions other than 0 and 1, such as -1, count as done at
// once.
bool UiSystems::fade_done(std::int32_t direction) {
    if (direction == 0)
        return mem.read16(kEeFadeFrames + 2) == 0 && mem.read_float(kEeFadeLevel + 4) == 0.0f &&
               transition_state(1) == 0;
    if (direction == 1) return fade_level_state(1) == 1 && transition_state(1) == 1;
    return true;
}

// Kinds above the last are lowered to it, and zero or less clears the slot. Kinds past the line
// slides occupy the slot and count down, but no lines are set up for them.
void UiSystems::screen_transition(std::int32_t frames, std::int32_t kind, std::int32_t slot) {
    kind = std::min<std::int32_t>(kind, kLastKind);
    if (kind <= 0) {
        transition_set(mem, slot, 0, 0);
        return;
    }
    transition_set(mem, slot, static_cast<std::uint32_t>(frames), static_cast<std::int16_t>(kind));
    if (kind > kLastLineKind)
        sim->count_hit("screen transition effect kind above 8 (table 0x002F0C80)");
    else
        transition_setup(frames, kind);
}

std::int32_t UiSystems::transition_state(std::int32_t slot) { return screen_fx::transition_state(mem, slot); }

void UiSystems::transition_setup(std::int32_t frames, std::int32_t kind) {
    EeFpuScope fpu;
    const std::int32_t lines = slide_lines(static_cast<std::int32_t>(mem.read32(kScreenLines)));
    const SlideGeometry g = slide_geometry(kind, static_cast<std::int32_t>(mem.read32(kScreenWidth)), lines);
    std::vector<std::uint32_t>& offsets = sim->raster_table;
    // The whole table gets the start offset, including entries past the lines in use, which the
    // steps don't touch.
    offsets.assign(kSlideLines, line_word(0, g.horizontal, g.start));
    TransitionRecord& t = sim->transition;
    // At least 1, and the base speed below is taken from this count, not from the argument.
    t.frames_left = static_cast<std::uint64_t>(frames > 0 ? frames : 1);
    t.lower = eefp::cvtsi2ss(g.lowest);
    t.upper = eefp::cvtsi2ss(g.highest);
    // A copy: the World's seed isn't advanced, so two slides set up from the same seed get the
    // same draws.
    std::uint32_t seed = world->rng_seed;
    t.positions.assign(static_cast<std::size_t>(lines), 0.0f);
    t.speeds.assign(static_cast<std::size_t>(lines), 0.0f);
    const float base = slide_base_speed(g, static_cast<std::int32_t>(t.frames_left));
    for (std::size_t i = 0; i < t.positions.size(); ++i) {
        seed = seed_step(seed);
        t.positions[i] = eefp::cvtsi2ss(g.start);
        // The draw is 0 to 199: a seed of 100000 steps to 700005, whose upper half is 10.
        t.speeds[i] = slide_line_speed((seed >> 16) % 200, base);
    }
    // The line steps carry on drawing from here.
    t.seed = seed;
}

void UiSystems::transition_lines_step(std::int32_t kind) {
    EeFpuScope fpu;
    TransitionRecord& t = sim->transition;
    if (t.frames_left == 0) return;
    --t.frames_left;
    // Taken after the countdown, so the shake shrinks over the last frames and is 0 on the final
    // one.
    const auto jitter = static_cast<std::uint32_t>(std::min<std::uint64_t>(t.frames_left, 10));
    // Has to agree with the axis slide_geometry gave at setup, or the offsets land in the wrong
    // halfword.
    const bool horizontal = kind <= 4;
    const auto lower = static_cast<std::int16_t>(f2i_sat(t.lower));
    const auto upper = static_cast<std::int16_t>(f2i_sat(t.upper));
    std::vector<std::uint32_t>& offsets = sim->raster_table;
    if (offsets.size() < static_cast<std::size_t>(kSlideLines)) offsets.resize(kSlideLines, 0);
    for (std::size_t i = 0; i < t.positions.size(); ++i) {
        // The stored position isn't clamped, only the offset taken from it; a line past its bound
        // keeps moving here but is shown at the bound.
        t.positions[i] = ee_add(t.positions[i], t.speeds[i]);
        // Kept within the bounds before it is taken as 16 bits, so that a one-frame slide's largest
        // float lands on its bound.
        std::int32_t v = f2i_sat(t.positions[i]);
        if (v > upper)
            v = upper;
        else if (v < lower)
            v = lower;
        std::int32_t offset = static_cast<std::int16_t>(v);
        if (horizontal && v == 0) {
            // A line at rest shakes to the left by up to the frames left (at most 10) pixels, or
            // stays, by a second draw.
            const std::uint32_t a = seed_step(t.seed);
            t.seed = seed_step(a);
            // With 4 frames left the shift is 0 to 3 pixels. The floor of 1 avoids a remainder by
            // zero on the last frame and gives 0 there. The shake isn't added to the position.
            offset = (t.seed & 0x10000u) != 0 ? 0 : -static_cast<std::int32_t>((a >> 16) % std::max(jitter, 1u));
        }
        offsets[i] = line_word(offsets[i], horizontal, offset);
    }
}

void UiSystems::transition_step(std::int32_t slot) {
    const auto s = static_cast<std::uint32_t>(slot);
    std::uint16_t& flags = sim->raster_modes[s];
    // Rebuilt at each step, so a slot with no slide reads 0.
    flags = 0;
    const auto kind = static_cast<std::int16_t>(mem.read16(kTransitionKind + 2 * s));
    if (kind > 0) {
        const std::uint16_t left = mem.read16(kTransitionFrames + 2 * s);
        if (left != 0) {
            // The step that brings the counter to 0 still counts as running; the held state can
            // show from the next one. A one-frame slide thus runs for one step.
            mem.write16(kTransitionFrames + 2 * s, left - 1u);
            if (kind <= kLastLineKind) {
                transition_lines_step(kind);
                flags |= kRunning;
            }
        } else if (kind <= kLastLineKind && kind_holds(mem, kind)) {
            flags |= kCovered;
        }
    }
    // A capture request is handed on once, by the step of the slot it names. Clearing the request
    // and setting the slot to 2 keeps slots 0 and 1 from matching it again.
    if (mem.read8(kCaptureSlot) == s && mem.read32(kCaptureRequest) != 0) {
        sim->frame_flags[0] = 1;
        mem.write32(kCaptureRequest, 0);
        mem.write8(kCaptureSlot, 2);
    }
    if (mem.read32(kFrameCallback) != 0) sim->report_not_ported("FUN_001207e8 frame callback 0x003A82B0", -1);
    // Handled like the first request, with a frame flag of its own and one more byte to reset.
    if (mem.read8(kCapture2Slot) == s && mem.read32(kCapture2Request) != 0) {
        sim->frame_flags[1] = 1;
        mem.write32(kCapture2Request, 0);
        mem.write8(kCapture2Slot, 2);
        mem.write8(kCapture2Byte, 0);
    }
}

}  // namespace mr
