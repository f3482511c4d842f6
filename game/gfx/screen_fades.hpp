#pragma once
// The steps of the screen fades and screen transitions that the front end and a running mission
// share, over either memory: the front end's flat EE RAM (`EeView`) or the mission's copy-on-write
// `SimMemory`. The memory type is the template's parameter. What differs between the two callers
// (where a slide keeps its per-line state, which generator it draws from, how a run-away position
// is truncated, how a line at rest shakes) stays with them; the channel words, the kind table and
// the slide's geometry and line speeds are here once.
//
// Fade channel c: f32 level (0 clear .. 128 black), target and step, s16 frames left
// (ee_draw_state.hpp). Transition channel c: s16 frames left and s16 kind (0 none, 1..20).

#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/ee_float.hpp"

#include <algorithm>
#include <cstdint>

namespace mr::screen_fx {

inline constexpr std::uint32_t kTransitionFrames = 0x3A8298;  // s16 + 2c
inline constexpr std::uint32_t kTransitionKind = 0x3A82A0;    // s16 + 2c
// Kinds table of the boot executable: 21 rows of 12 bytes; +8 is 1 when the kind's last picture holds
// (the screen stays covered).
inline constexpr std::uint32_t kTransitionKinds = 0x2F0C80;
inline constexpr std::uint32_t kKindRowSize = 12;
inline constexpr std::uint32_t kKindHolds = 8;
inline constexpr std::int16_t kLastKind = 20;
inline constexpr std::int16_t kLastLineKind = 8;
// A slide moves at most this many lines.
inline constexpr std::int32_t kSlideLines = 640;
// Seconds of screen fade type 2 (f32, boot executable data): to black, from black.
inline constexpr std::uint32_t kFadeType2ToBlack = 0x3A772C;
inline constexpr std::uint32_t kFadeType2FromBlack = 0x3A7728;
// Frames per second (60 / the frame step), s32.
inline constexpr std::uint32_t kFramesPerSecond = 0x3A8044;

// Starts fade channel c: level, target, frames left and the step per frame.
template <class Memory>
void fade_set(Memory& ee, std::int32_t channel, float level, float target, std::uint16_t frames, float step) {
    const auto c = static_cast<std::uint32_t>(channel);
    ee.write_float(kEeFadeLevel + 4 * c, level);
    ee.write_float(kEeFadeTarget + 4 * c, target);
    ee.write16(kEeFadeFrames + 2 * c, frames);
    ee.write_float(kEeFadeStep + 4 * c, step);
}

// One frame of fade channel c: with frames left, one less and the step added; with none left or
// the last one just taken, the level is the target; then the level is kept within 0..128.
template <class Memory>
void fade_step(Memory& ee, std::int32_t channel) {
    const auto c = static_cast<std::uint32_t>(channel);
    EeFpuScope fpu;
    const std::uint16_t n = ee.read16(kEeFadeFrames + 2 * c);
    float level = ee.read_float(kEeFadeLevel + 4 * c);
    if (n != 0) {
        ee.write16(kEeFadeFrames + 2 * c, n - 1u);
        level = ee_add(level, ee.read_float(kEeFadeStep + 4 * c));
    }
    if (n <= 1) level = ee.read_float(kEeFadeTarget + 4 * c);
    ee.write_float(kEeFadeLevel + 4 * c, std::clamp(level, 0.0f, 128.0f));
}

// 2 while channel c has frames left, else 1 while its level is not 0, else 0.
template <class Memory>
std::int32_t fade_level_state(Memory& ee, std::int32_t channel) {
    const auto c = static_cast<std::uint32_t>(channel);
    if (ee.read16(kEeFadeFrames + 2 * c) != 0) return 2;
    return ee.read_float(kEeFadeLevel + 4 * c) != 0.0f ? 1 : 0;
}

// Whether kind k's last picture holds (its table row's byte +8 is 1).
template <class Memory>
bool kind_holds(Memory& ee, std::int16_t kind) {
    return ee.read8(kTransitionKinds + kKindRowSize * static_cast<std::uint32_t>(kind) + kKindHolds) == 1;
}

// 0 when channel c has no kind, 2 while frames are left, else 1 when the kind holds, else 0.
template <class Memory>
std::int32_t transition_state(Memory& ee, std::int32_t channel) {
    const auto c = static_cast<std::uint32_t>(channel);
    const auto kind = static_cast<std::int16_t>(ee.read16(kTransitionKind + 2 * c));
    if (kind == 0) return 0;
    if (ee.read16(kTransitionFrames + 2 * c) != 0) return 2;
    return kind_holds(ee, kind) ? 1 : 0;
}

// Transition channel c's two words.
template <class Memory>
void transition_set(Memory& ee, std::int32_t channel, std::uint32_t frames, std::int16_t kind) {
    const auto c = static_cast<std::uint32_t>(channel);
    ee.write16(kTransitionFrames + 2 * c, frames);
    ee.write16(kTransitionKind + 2 * c, static_cast<std::uint16_t>(kind));
}

// A kind as the transition starters take it: the low 16 bits, negative 0, above 20 20.
inline std::int16_t clamp_kind(std::int32_t kind) {
    return std::clamp<std::int16_t>(static_cast<std::int16_t>(kind), 0, kLastKind);
}

// The geometry of a line slide of kind 1..8: kinds 1..4 move the lines across (extent the screen
// width), 5..8 up and down (extent the number of lines) with the same four patterns. Patterns 1
// and 3 slide the picture out to one side and the other, 2 and 4 slide it in from them.
struct SlideGeometry {
    bool horizontal = true;
    std::int32_t extent = 0;
    std::int32_t start = 0;
    std::int32_t lowest = 0;
    std::int32_t highest = 0;
    std::int32_t sign = 1;
};

inline SlideGeometry slide_geometry(std::int32_t kind, std::int32_t width, std::int32_t lines) {
    SlideGeometry g;
    g.horizontal = kind < 5;
    g.extent = g.horizontal ? width : lines;
    g.highest = g.extent;
    switch (g.horizontal ? kind : kind - 4) {
        case 2:
            g.start = g.extent;
            g.sign = -1;
            break;
        case 3:
            g.lowest = -g.extent;
            g.highest = 0;
            g.sign = -1;
            break;
        case 4:
            g.start = -g.extent;
            g.lowest = -g.extent;
            g.highest = 0;
            break;
        default:
            break;
    }
    return g;
}

// The number of lines a slide moves: the screen's lines kept within 0..640.
inline std::int32_t slide_lines(std::int32_t screen_lines) { return std::clamp(screen_lines, 0, kSlideLines); }

// The slide's base speed over `frames` frames (at least 1): the extent, signed, over frames - 1 by
// the EE division; a one-frame slide moves by the largest float at once. Inside an EeFpuScope.
inline float slide_base_speed(const SlideGeometry& g, std::int32_t frames) {
    return ee_div_safe(eefp::cvtsi2ss(g.sign * g.extent), eefp::cvtsi2ss(frames - 1));
}

// A line's speed for its draw r (0..199): base x (1 + r / 100), in the EE's steps. Inside an
// EeFpuScope.
inline float slide_line_speed(std::uint32_t r, float base) {
    return ee_add(eefp::mulss(ee_div(eefp::cvtsi2ss(static_cast<std::int32_t>(r)), 100.0f), base), base);
}

}  // namespace mr::screen_fx
