// Screen fades and screen transitions: two fade channels (a level 0 clear .. 128 black moving to a
// target by a step per frame) and two transition channels (a kind and its frames left), at fixed
// EE addresses that the 2D layer reads after the tick. Transitions of kinds 1 to 8 slide the
// picture's lines out or in; their per-line state is one set of arrays shared by both channels.
// The float work is the EE's: rounding toward zero, EE additions, divisions rounded to nearest.
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/machine/ee_float.hpp"

#include <algorithm>
#include <string>

namespace mr {

namespace {

// Transition channel c: s16 frames left and s16 kind (0 none, 1..20) at + 2c.
constexpr std::uint32_t kTransitionFrames = 0x3A8298;
constexpr std::uint32_t kTransitionKind = 0x3A82A0;
// Kinds table of the boot executable: 21 rows of 12 bytes; +8 is 1 when the kind's last picture holds.
constexpr std::uint32_t kTransitionKinds = 0x2F0C80;
constexpr std::uint32_t kKindRowSize = 12;
constexpr std::uint32_t kKindHolds = 8;
constexpr std::int16_t kLastKind = 20;
constexpr std::int16_t kLastLineKind = 8;

constexpr std::uint32_t kLinePositions = 0x1ED0980;
constexpr std::uint32_t kLineSpeeds = 0x1ECFF80;
constexpr std::uint32_t kSlideBoundsX = 0x3A92A0;  // f32 lowest, f32 highest
constexpr std::uint32_t kSlideBoundsY = 0x3A92A8;
constexpr std::uint32_t kSlideFrames = 0x3A92B0;  // u64
// The arrays hold this many lines; the offsets array ends where the kinds table begins.
constexpr std::int32_t kSlideLines = 640;

// Frame-step words (s32): the step twice, and 60 / step three times.
constexpr std::uint32_t kFrameStepWords[2] = {0x3A8048, 0x3A804C};
constexpr std::uint32_t kFramesPerSecondWords[3] = {0x3A803C, 0x3A8040, 0x3A8044};
constexpr std::uint32_t kFramesPerSecond = 0x3A8044;
// Seconds of screen fade type 2 (f32, boot executable data).
constexpr std::uint32_t kFadeType2ToBlack = 0x3A772C;
constexpr std::uint32_t kFadeType2FromBlack = 0x3A7728;

std::int16_t s16(std::uint32_t v) { return static_cast<std::int16_t>(v); }

// Frames as the game keeps them: the low 16 bits, at least 1.
std::int16_t frames_at_least_one(std::int32_t frames) {
    const std::int16_t h = s16(static_cast<std::uint32_t>(frames));
    return h >= 1 ? h : std::int16_t{1};
}

// The EE's float-to-integer truncation of a slide position: above the integer range -1, below it
// 0 (a NaN, which no slide produces, counts as below).
std::int32_t slide_truncate(float x) {
    if (x >= 2147483648.0f) return -1;
    if (!(x >= -2147483648.0f)) return 0;
    return static_cast<std::int32_t>(x);
}

std::int32_t slide_lines(EeView ee) {
    return std::clamp(static_cast<std::int32_t>(ee.read32(kScreenLines)), 0, kSlideLines);
}

}  // namespace

bool FrontEnd::message_scenes_on() const { return game == nullptr || game->message_scenes_on(); }

void FrontEnd::set_frame_step(std::int32_t value) const {
    std::uint32_t step = static_cast<std::uint32_t>(value) & 0xFF;
    if (step == 0) step = 1;
    for (const std::uint32_t at : kFrameStepWords) ee.write32(at, step);
    for (const std::uint32_t at : kFramesPerSecondWords) ee.write32(at, 60 / step);
}

void FrontEnd::fade_in(std::int32_t frames, std::int32_t channel) const {
    const std::uint32_t c = static_cast<std::uint32_t>(channel);
    EeFpuScope fpu;
    const std::int16_t n = frames_at_least_one(frames);
    ee.write_float(kEeFadeLevel + 4 * c, 128.0f);
    ee.write_float(kEeFadeTarget + 4 * c, 0.0f);
    ee.write16(kEeFadeFrames + 2 * c, static_cast<std::uint16_t>(n));
    ee.write_float(kEeFadeStep + 4 * c, ee_div(-128.0f, eefp::cvtsi2ss(n)));
}

void FrontEnd::fades_reset() const {
    for (std::uint32_t c = 0; c < 2; ++c) {
        ee.write_float(kEeFadeLevel + 4 * c, 128.0f);
        ee.write_float(kEeFadeTarget + 4 * c, 0.0f);
        ee.write16(kEeFadeFrames + 2 * c, 1);
        ee.write_float(kEeFadeStep + 4 * c, -128.0f);
        ee.write16(kTransitionFrames + 2 * c, 0);
        ee.write16(kTransitionKind + 2 * c, 0);
    }
}

std::int32_t FrontEnd::fade_level_state(std::int32_t channel) const {
    const std::uint32_t c = static_cast<std::uint32_t>(channel);
    if (ee.read16(kEeFadeFrames + 2 * c) != 0) return 2;
    return ee.read_float(kEeFadeLevel + 4 * c) != 0.0f ? 1 : 0;
}

void FrontEnd::screen_fade(std::int32_t direction, std::int32_t type) const {
    if (direction == -1) {
        screen_transition(1, 2, 1);
        return;
    }
    if (direction != 0 && direction != 1) return;
    const bool to_black = direction == 1;
    const bool late_chapter = chapter_of_mission(*boot) >= 2;
    std::int32_t d = 0, kind = 0;
    float level = 0.0f, target = 0.0f, step = 128.0f;
    {
        EeFpuScope fpu;
        const float rate = eefp::cvtsi2ss(static_cast<std::int32_t>(ee.read32(kFramesPerSecond)));
        const float seconds = eefp::mulss(to_black ? 2.0f : 1.0f, rate);
        switch (type) {
            case 0:
                d = f2i_sat(seconds);
                kind = to_black ? (late_chapter ? 7 : 3) : (late_chapter ? 6 : 2);
                break;
            case 1:
                d = f2i_sat(seconds);
                kind = to_black ? 5 : 8;
                break;
            case 2:
                d = f2i_sat(
                    eefp::mulss(ee.read_float(to_black ? kFadeType2ToBlack : kFadeType2FromBlack), rate));
                kind = to_black ? 1 : 4;
                break;
            default:
                break;
        }
        const std::int16_t h = frames_at_least_one(d);
        if (to_black) {
            target = 128.0f;
        } else {
            level = 128.0f;
            step = -128.0f;
        }
        ee.write_float(kEeFadeLevel + 4, level);
        ee.write_float(kEeFadeTarget + 4, target);
        ee.write16(kEeFadeFrames + 2, static_cast<std::uint16_t>(h));
        ee.write_float(kEeFadeStep + 4, ee_div(step, eefp::cvtsi2ss(h)));
    }
    screen_transition(d, kind, 1);
}

bool FrontEnd::fade_done(std::int32_t direction) const {
    if (direction == 1) return fade_level_state(1) == 1 && transition_state(1) == 1;
    if (direction == 0) return fade_level_state(1) == 0 && transition_state(1) == 0;
    return true;
}

void FrontEnd::screen_transition(std::int32_t frames, std::int32_t kind, std::int32_t channel) const {
    const std::uint32_t c = static_cast<std::uint32_t>(channel);
    const std::int16_t k = std::clamp<std::int16_t>(s16(static_cast<std::uint32_t>(kind)), 0, kLastKind);
    if (k == 0) {
        ee.write16(kTransitionFrames + 2 * c, 0);
        ee.write16(kTransitionKind + 2 * c, 0);
        return;
    }
    ee.write16(kTransitionFrames + 2 * c, static_cast<std::uint32_t>(frames));
    ee.write16(kTransitionKind + 2 * c, static_cast<std::uint16_t>(k));
    if (k <= kLastLineKind && message_scenes_on()) {
        transition_setup(frames, k);
    } else if (game != nullptr) {
        game->note_once("FUN_00120900 screen transition effect kind " + std::to_string(k) +
                        " (framebuffer effect, table 0x2F0C80) not simulated");
    }
}

std::int32_t FrontEnd::transition_state(std::int32_t channel) const {
    const std::uint32_t c = static_cast<std::uint32_t>(channel);
    const std::int16_t kind = s16(ee.read16(kTransitionKind + 2 * c));
    if (kind == 0) return 0;
    if (ee.read16(kTransitionFrames + 2 * c) != 0) return 2;
    const std::uint32_t row = kTransitionKinds + kKindRowSize * static_cast<std::uint32_t>(kind);
    return ee.read8(row + kKindHolds) == 1 ? 1 : 0;
}

void FrontEnd::transition_setup(std::int32_t frames, std::int32_t kind) const {
    EeFpuScope fpu;
    const bool horizontal = kind < 5;
    const auto extent = static_cast<std::int32_t>(ee.read32(horizontal ? kScreenWidth : kScreenLines));
    const std::int32_t pattern = horizontal ? kind : kind - 4;
    // Start offset, lowest and highest offset, and the direction of the slide by pattern: 1 and 3
    // slide the picture out to either side, 2 and 4 slide it in from them.
    std::int32_t start = 0, lowest = 0, highest = extent, sign = 1;
    switch (pattern) {
        case 2:
            start = extent;
            sign = -1;
            break;
        case 3:
            lowest = -extent;
            highest = 0;
            sign = -1;
            break;
        case 4:
            start = -extent;
            lowest = -extent;
            highest = 0;
            break;
        default:
            break;
    }
    for (std::int32_t i = 0; i < kSlideLines; ++i) {
        const std::uint32_t at = kLineOffsets + 4 * static_cast<std::uint32_t>(i);
        ee.write16(at + (horizontal ? 0 : 2), static_cast<std::uint32_t>(start));
        ee.write16(at + (horizontal ? 2 : 0), 0);
    }
    const std::uint32_t bounds = horizontal ? kSlideBoundsX : kSlideBoundsY;
    ee.write_float(bounds, eefp::cvtsi2ss(lowest));
    ee.write_float(bounds + 4, eefp::cvtsi2ss(highest));
    const std::int16_t f = frames_at_least_one(frames);
    ee.write<std::uint64_t>(kSlideFrames, static_cast<std::uint64_t>(f));

    // A one-frame slide divides by zero: the largest float, signed as the slide.
    const float base = ee_div_safe(eefp::cvtsi2ss(sign * extent), eefp::cvtsi2ss(f - 1));
    const std::int32_t lines = slide_lines(ee);
    for (std::int32_t i = 0; i < lines; ++i) {
        const float r = eefp::cvtsi2ss(static_cast<std::int32_t>(boot->random(200)));
        const std::uint32_t at = 4 * static_cast<std::uint32_t>(i);
        ee.write_float(kLinePositions + at, eefp::cvtsi2ss(start));
        ee.write_float(kLineSpeeds + at, ee_add(eefp::mulss(ee_div(r, 100.0f), base), base));
    }
}

int FrontEnd::transition_lines_step(std::int32_t kind) const {
    EeFpuScope fpu;
    const auto frames = ee.read<std::uint64_t>(kSlideFrames);
    if (frames == 0) return 0;
    ee.write<std::uint64_t>(kSlideFrames, frames - 1);
    const auto shake = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames - 1, 10));

    const bool horizontal = kind < 5;
    const std::uint32_t bounds = horizontal ? kSlideBoundsX : kSlideBoundsY;
    const auto lowest = s16(static_cast<std::uint32_t>(slide_truncate(ee.read_float(bounds))));
    const auto highest = s16(static_cast<std::uint32_t>(slide_truncate(ee.read_float(bounds + 4))));
    const std::int32_t lines = slide_lines(ee);
    for (std::int32_t i = 0; i < lines; ++i) {
        const std::uint32_t at = 4 * static_cast<std::uint32_t>(i);
        const float position = ee_add(ee.read_float(kLinePositions + at), ee.read_float(kLineSpeeds + at));
        ee.write_float(kLinePositions + at, position);
        std::int16_t u = s16(static_cast<std::uint32_t>(slide_truncate(position)));
        if (u > highest) u = highest;
        if (u < lowest) u = lowest;
        if (horizontal && u == 0) {
            // A line at rest shakes by up to the frames left (at most 10) pixels either way.
            const auto magnitude = static_cast<std::int16_t>(boot->random(std::max<std::uint32_t>(shake, 1)));
            const bool positive = boot->random(2) == 1;  // bit 16 of the second draw's seed
            u = positive ? magnitude : static_cast<std::int16_t>(-magnitude);
        }
        ee.write16(kLineOffsets + at + (horizontal ? 0 : 2), static_cast<std::uint16_t>(u));
    }
    return 1;
}

void FrontEnd::fade_step(std::int32_t channel) const {
    const std::uint32_t c = static_cast<std::uint32_t>(channel);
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

TransitionChannel FrontEnd::transition_step(std::int32_t channel) const {
    const std::uint32_t c = static_cast<std::uint32_t>(channel);
    TransitionChannel flags;
    const std::int16_t kind = s16(ee.read16(kTransitionKind + 2 * c));
    if (kind < 1) return flags;
    const bool lines = kind <= kLastLineKind && message_scenes_on();
    const std::uint16_t left = ee.read16(kTransitionFrames + 2 * c);
    if (left != 0) {
        ee.write16(kTransitionFrames + 2 * c, left - 1u);
        if (lines) {
            transition_lines_step(kind);
            flags.stepped = 1;
        }
    } else if (lines && transition_state(channel) == 1) {
        flags.holding = 1;
    }
    return flags;
}

void FrontEnd::fade_from_black(std::int32_t frames, std::int32_t channel) const {
    const std::uint32_t c = static_cast<std::uint32_t>(channel);
    for (const std::uint32_t colour : kEeFadeColours) ee.write32(colour + 4 * c, 0);
    fade_in(frames, channel);
}

void FrontEnd::fade_to_black(std::int32_t frames, std::int32_t channel) const {
    const std::uint32_t c = static_cast<std::uint32_t>(channel);
    EeFpuScope fpu;
    for (const std::uint32_t colour : kEeFadeColours) ee.write32(colour + 4 * c, 0);
    const std::int16_t n = frames_at_least_one(frames);
    ee.write_float(kEeFadeLevel + 4 * c, 0.0f);
    ee.write_float(kEeFadeTarget + 4 * c, 128.0f);
    ee.write16(kEeFadeFrames + 2 * c, static_cast<std::uint16_t>(n));
    ee.write_float(kEeFadeStep + 4 * c, ee_div(128.0f, eefp::cvtsi2ss(n)));
}

}  // namespace mr
