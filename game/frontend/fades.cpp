// Screen fades and screen transitions: two fade channels (a level 0 clear .. 128 black moving to a
// target by a step per frame) and two transition channels (a kind and its frames left), at fixed
// EE addresses that the 2D layer reads after the tick. Transitions of kinds 1 to 8 slide the
// picture's lines out or in; their per-line state is one set of arrays shared by both channels.
// The float work is the EE's: rounding toward zero, EE additions, divisions rounded to nearest.
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/gfx/screen_fades.hpp"
#include "game/machine/ee_float.hpp"

#include <algorithm>
#include <string>

namespace mr {

namespace {

using namespace screen_fx;

// One f32 per line, 4 bytes apart. These keep the exact, unclamped slide position; the s16 pairs
// at kLineOffsets get the truncated and clamped value.
constexpr std::uint32_t kLinePositions = 0x1ED0980;
constexpr std::uint32_t kLineSpeeds = 0x1ECFF80;
constexpr std::uint32_t kSlideBoundsX = 0x3A92A0;  // f32 lowest, f32 highest
constexpr std::uint32_t kSlideBoundsY = 0x3A92A8;
constexpr std::uint32_t kSlideFrameCount = 0x3A92B0;  // u64

// Frame-step words (s32): the step twice, and 60 / step three times.
constexpr std::uint32_t kFrameStepWords[2] = {0x3A8048, 0x3A804C};
constexpr std::uint32_t kFramesPerSecondWords[3] = {0x3A803C, 0x3A8040, 0x3A8044};

std::int16_t s16(std::uint32_t v) { return static_cast<std::int16_t>(v); }

// Frames as the game keeps them: the low 16 bits, at least 1.
std::int16_t frames_at_least_one(std::int32_t frames) {
    // The cut to 16 bits comes before the test: 65536 becomes 0 and 40000 becomes -25536, so both
    // end as 1, while 70000 becomes 4464.
    const std::int16_t h = s16(static_cast<std::uint32_t>(frames));
    return h >= 1 ? h : std::int16_t{1};
}

// The EE's float-to-integer truncation of a slide position: above the integer range -1, below it
// 0 (a NaN, which no slide produces, counts as below).
std::int32_t slide_truncate(float x) {
    // Both range tests come before the cast because converting an out-of-range float to an integer
    // is undefined in C++. The second is written negated so that a NaN fails it as well.
    if (x >= 2147483648.0f) return -1;
    if (!(x >= -2147483648.0f)) return 0;
    return static_cast<std::int32_t>(x);
}

std::int32_t screen_slide_lines(EeView ee) {
    return slide_lines(static_cast<std::int32_t>(ee.read32(kScreenLines)));
}

}  // namespace

bool FrontEnd::message_scenes_on() const { return game == nullptr || game->message_scenes_on(); }

void FrontEnd::set_frame_step(std::int32_t value) const {
    // The low byte can be 0 for a non-zero value such as 0x100, so the test for 0 follows the mask
    // and protects the division below. A step of 2 stores 30 frames per second.
    std::uint32_t step = static_cast<std::uint32_t>(value) & 0xFF;
    if (step == 0) step = 1;
    for (const std::uint32_t at : kFrameStepWords) ee.write32(at, step);
    for (const std::uint32_t at : kFramesPerSecondWords) ee.write32(at, 60 / step);
}

void FrontEnd::fade_in(std::int32_t frames, std::int32_t channel) const {
    EeFpuScope fpu;
    const std::int16_t n = frames_at_least_one(frames);
    // The step is the whole way divided by the frames: 32 frames give -4 per frame.
    fade_set(ee, channel, 128.0f, 0.0f, static_cast<std::uint16_t>(n), ee_div(-128.0f, eefp::cvtsi2ss(n)));
}

void FrontEnd::fades_reset() const {
    for (std::int32_t c = 0; c < 2; ++c) {
        // A step of -128 over one frame takes the level from 128 to 0 in a single fade_step.
        fade_set(ee, c, 128.0f, 0.0f, 1, -128.0f);
        transition_set(ee, c, 0, 0);
    }
}

std::int32_t FrontEnd::fade_level_state(std::int32_t channel) const { return screen_fx::fade_level_state(ee, channel); }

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
        // The EE float mode covers just this block; transition_setup opens a scope of its own when
        // screen_transition gets that far.
        EeFpuScope fpu;
        const float rate = eefp::cvtsi2ss(static_cast<std::int32_t>(ee.read32(kFramesPerSecond)));
        const float seconds = eefp::mulss(to_black ? 2.0f : 1.0f, rate);
        switch (type) {
            case 0:
                d = f2i_sat(seconds);
                // From chapter 2 on, the sideways line slides 3 and 2 are replaced by the vertical
                // ones 7 and 6.
                kind = to_black ? (late_chapter ? 7 : 3) : (late_chapter ? 6 : 2);
                break;
            case 1:
                d = f2i_sat(seconds);
                kind = to_black ? 5 : 8;
                break;
            case 2:
                // Here the seconds are floats read from EE memory instead of the fixed 2 and 1;
                // the frame rate scales them in the same way.
                d = f2i_sat(
                    eefp::mulss(ee.read_float(to_black ? kFadeType2ToBlack : kFadeType2FromBlack), rate));
                kind = to_black ? 1 : 4;
                break;
            // An unknown type leaves d and kind at 0, so the fade runs in one frame and transition
            // channel 1 is cleared.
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
        // At 30 frames per second, type 0 to black has h = 60 and a step of about 2.13; from black
        // it has h = 30 and about -4.27.
        fade_set(ee, 1, level, target, static_cast<std::uint16_t>(h), ee_div(step, eefp::cvtsi2ss(h)));
    }
    screen_transition(d, kind, 1);
}

bool FrontEnd::fade_done(std::int32_t direction) const {
    // Both channels must have run out of frames, since each reports 2 while it is still counting.
    // Black also needs a level above 0 and a transition whose last picture holds; clear needs 0
    // from both.
    if (direction == 1) return fade_level_state(1) == 1 && transition_state(1) == 1;
    if (direction == 0) return fade_level_state(1) == 0 && transition_state(1) == 0;
    return true;
}

void FrontEnd::screen_transition(std::int32_t frames, std::int32_t kind, std::int32_t channel) const {
    const std::int16_t k = clamp_kind(kind);
    if (k == 0) {
        transition_set(ee, channel, 0, 0);
        return;
    }
    // The channel is set for every kind, drawn or not, so transition_step counts the frames down
    // and code waiting on transition_state sees the same timing either way.
    transition_set(ee, channel, static_cast<std::uint32_t>(frames), k);
    if (k <= kLastLineKind && message_scenes_on()) {
        transition_setup(frames, k);
    } else if (game != nullptr) {
        game->note_once("FUN_00120900 screen transition effect kind " + std::to_string(k) +
                        " (framebuffer effect, table 0x2F0C80) not simulated");
    }
}

std::int32_t FrontEnd::transition_state(std::int32_t channel) const {
    return screen_fx::transition_state(ee, channel);
}

void FrontEnd::transition_setup(std::int32_t frames, std::int32_t kind) const {
    EeFpuScope fpu;
    const SlideGeometry g = slide_geometry(kind, static_cast<std::int32_t>(ee.read32(kScreenWidth)),
                                           static_cast<std::int32_t>(ee.read32(kScreenLines)));
    // All kSlideLines offsets are written, not just those of the lines on screen, and the other
    // axis is zeroed. A slide on the other axis may have left values there, and
    // transition_lines_step writes one axis only.
    for (std::int32_t i = 0; i < kSlideLines; ++i) {
        const std::uint32_t at = kLineOffsets + 4 * static_cast<std::uint32_t>(i);
        ee.write16(at + (g.horizontal ? 0 : 2), static_cast<std::uint32_t>(g.start));
        ee.write16(at + (g.horizontal ? 2 : 0), 0);
    }
    const std::uint32_t bounds = g.horizontal ? kSlideBoundsX : kSlideBoundsY;
    ee.write_float(bounds, eefp::cvtsi2ss(g.lowest));
    ee.write_float(bounds + 4, eefp::cvtsi2ss(g.highest));
    const std::int16_t f = frames_at_least_one(frames);
    ee.write<std::uint64_t>(kSlideFrameCount, static_cast<std::uint64_t>(f));

    const float base = slide_base_speed(g, f);
    // Positions and speeds are set for the lines in use. transition_lines_step works its count out
    // from the same screen word, so that word has to stay unchanged while a slide runs.
    const std::int32_t lines = screen_slide_lines(ee);
    for (std::int32_t i = 0; i < lines; ++i) {
        const std::uint32_t at = 4 * static_cast<std::uint32_t>(i);
        ee.write_float(kLinePositions + at, eefp::cvtsi2ss(g.start));
        // Every line takes one random draw, in line order, so changing the number or order of
        // lines shifts the draws that follow.
        ee.write_float(kLineSpeeds + at, slide_line_speed(boot->random(200), base));
    }
}

int FrontEnd::transition_lines_step(std::int32_t kind) const {
    EeFpuScope fpu;
    const auto frames = ee.read<std::uint64_t>(kSlideFrameCount);
    // A finished slide returns before any write, which leaves the last offsets standing for the 2D
    // layer.
    if (frames == 0) return 0;
    ee.write<std::uint64_t>(kSlideFrameCount, frames - 1);
    // The shake follows the count after this step: 25 frames left give 10, 4 give 3, and the last
    // frame gives 0.
    const auto shake = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames - 1, 10));

    // Kinds 1 to 4 move x and 5 to 8 move y. This must agree with slide_geometry's choice in
    // transition_setup, or the wrong pair of bounds is read.
    const bool horizontal = kind < 5;
    const std::uint32_t bounds = horizontal ? kSlideBoundsX : kSlideBoundsY;
    const auto lowest = s16(static_cast<std::uint32_t>(slide_truncate(ee.read_float(bounds))));
    const auto highest = s16(static_cast<std::uint32_t>(slide_truncate(ee.read_float(bounds + 4))));
    const std::int32_t lines = screen_slide_lines(ee);
    for (std::int32_t i = 0; i < lines; ++i) {
        const std::uint32_t at = 4 * static_cast<std::uint32_t>(i);
        const float position = ee_add(ee.read_float(kLinePositions + at), ee.read_float(kLineSpeeds + at));
        // The position is stored before clamping, so a line past its bound keeps moving in the
        // float array while its drawn offset stays at the bound.
        ee.write_float(kLinePositions + at, position);
        std::int16_t u = s16(static_cast<std::uint32_t>(slide_truncate(position)));
        if (u > highest) u = highest;
        if (u < lowest) u = lowest;
        // Truncation goes toward zero, so a position of 0.9 or -0.9 already counts as at rest.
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

void FrontEnd::fade_step(std::int32_t channel) const { screen_fx::fade_step(ee, channel); }

TransitionChannel FrontEnd::transition_step(std::int32_t channel) const {
    const std::uint32_t c = static_cast<std::uint32_t>(channel);
    TransitionChannel flags;
    const std::int16_t kind = s16(ee.read16(kTransitionKind + 2 * c));
    if (kind < 1) return flags;
    const bool lines = kind <= kLastLineKind && message_scenes_on();
    const std::uint16_t left = ee.read16(kTransitionFrames + 2 * c);
    if (left != 0) {
        // This count belongs to the channel and is separate from kSlideFrameCount, which
        // transition_lines_step lowers itself.
        ee.write16(kTransitionFrames + 2 * c, left - 1u);
        if (lines) {
            transition_lines_step(kind);
            flags.stepped = 1;
        }
    } else if (lines && transition_state(channel) == 1) {
        // Reached after the count has run out: with 2 frames set, the first two calls step the
        // lines and the third is the first that can report holding.
        flags.holding = 1;
    }
    return flags;
}

void FrontEnd::fade_from_black(std::int32_t frames, std::int32_t channel) const {
    const std::uint32_t c = static_cast<std::uint32_t>(channel);
    // Each colour component has one word per channel, 4 bytes apart. Zeroing them makes the fade
    // black whatever colour the channel had before.
    for (const std::uint32_t colour : kEeFadeColours) ee.write32(colour + 4 * c, 0);
    fade_in(frames, channel);
}

void FrontEnd::fade_to_black(std::int32_t frames, std::int32_t channel) const {
    const std::uint32_t c = static_cast<std::uint32_t>(channel);
    EeFpuScope fpu;
    for (const std::uint32_t colour : kEeFadeColours) ee.write32(colour + 4 * c, 0);
    const std::int16_t n = frames_at_least_one(frames);
    // The mirror of fade_in, with a positive step: 64 frames give 2 per frame.
    fade_set(ee, channel, 0.0f, 128.0f, static_cast<std::uint16_t>(n), ee_div(128.0f, eefp::cvtsi2ss(n)));
}

}  // namespace mr
