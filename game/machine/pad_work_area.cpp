#include "game/machine/pad_work_area.hpp"

#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/machine/frame_words.hpp"
#include "game/machine/sim_memory.hpp"

#include <bit>
#include <cmath>

namespace mr {

namespace {

using namespace pad_area;

constexpr float kDeadZone = 37.0f;
constexpr float kAxisLimit = 8.0f;
constexpr float kMinimumLength = 3.0f;

// The game's frame timings shrink with its frame step: n / step, n itself for a step of 0.
struct Limits {
    int hold;    // hold delay, 16 frames at 60 a second
    int long_;   // long delay after the hold delay, 60
    int period;  // repeat period, 4
    int window;  // double-press window, 20
};

Limits limits_for(std::int32_t step) {
    const auto limit = [step](int n) { return step == 0 ? n : static_cast<int>(n / step); };
    return {limit(16), limit(60), limit(4), limit(20)};
}

std::int16_t s16(int v) { return static_cast<std::int16_t>(v); }

float dead_zone(float v) {
    if (std::abs(v) < kDeadZone) return 0.0f;
    return v > 0.0f ? ee_sub(v, kDeadZone) : ee_sub(v, -kDeadZone);
}

float shape(float v, float divisor) {
    const float q = ee_div(eefp::mulss(v, v), divisor);
    if (v > 0.0f) return q;
    if (v < 0.0f) return -q;
    return eefp::mulss(q, 0.0f);
}

float clamp_axis(float v) {
    if (v < -kAxisLimit) return -kAxisLimit;
    if (v > kAxisLimit) return kAxisLimit;
    return v;
}

// Brings the angle into 0 <= angle < 360. A step that no longer changes the value (an angle too
// large or not finite, from a damaged conversion constant) ends the wrap instead of looping forever.
float wrap_degrees(float angle) {
    while (angle < 0.0f) {
        const float next = ee_add(angle, 360.0f);
        if (next == angle) break;
        angle = next;
    }
    while (angle >= 360.0f) {
        const float next = ee_sub(angle, 360.0f);
        if (next == angle) break;
        angle = next;
    }
    return angle;
}

// The sector of an angle (degrees, before wrapping) among n sectors, sector 0 centred on the right.
std::int16_t sector_of(float a, std::int16_t sectors) {
    const float width = ee_div(360.0f, eefp::cvtsi2ss(sectors));
    const std::int32_t half = f2i_sat(eefp::mulss(width, -0.5f));
    auto t =
        static_cast<std::int16_t>(static_cast<std::uint32_t>(f2i_sat(a)) - static_cast<std::uint32_t>(half));
    while (static_cast<std::uint16_t>(t) >= 360) t = s16(t < 0 ? t + 360 : t - 360);
    return s16(f2i_sat(ee_div(eefp::cvtsi2ss(t), width)));
}

// The double-press detector of the buttons and of each stick: a first press arms it, an equal press
// within the window is reported for one frame, and the frame after clears the report. `none` is the
// value that means no press (0 for buttons, -1 for a stick direction).
struct DoublePressFields {
    std::uint32_t timer, state, first, report;  // EE addresses: i16, i16, 16 bits, 16 bits
};

template <class Mem>
void double_press_step(Mem& ee, const DoublePressFields& at, std::uint16_t pressed, std::uint16_t none,
                       int window) {
    auto timer = static_cast<std::int16_t>(ee.read16(at.timer));
    auto state = static_cast<std::int16_t>(ee.read16(at.state));
    switch (state) {
        case 1:
            timer = s16(timer + 1);
            if (timer > window) {
                timer = 0;
                state = 0;
            } else if (ee.read16(at.first) == pressed) {
                ee.write16(at.report, pressed);
                timer = 0;
                state = 2;
            }
            break;
        case 0:
            if (pressed != none) {
                ee.write16(at.first, pressed);
                timer = 0;
                state = 1;
            }
            break;
        case 2:
            ee.write16(at.report, none);
            timer = 0;
            state = 0;
            break;
        default:
            break;
    }
    ee.write16(at.timer, static_cast<std::uint16_t>(timer));
    ee.write16(at.state, static_cast<std::uint16_t>(state));
}

// One stick of an area, inside the caller's EeFpuScope.
template <class Mem>
void stick_step(Mem& ee, std::uint32_t area, std::uint32_t s, const Limits& l, double to_degrees) {
    const std::uint32_t ax = area + kAxisX + 4 * s;
    const std::uint32_t ay = area + kAxisY + 4 * s;
    const std::uint32_t h = 2 * s;

    float x = dead_zone(ee.read_float(ax));
    float y = dead_zone(ee.read_float(ay));
    x = clamp_axis(shape(x, ee.read_float(kEeStickDivisorX)));
    y = clamp_axis(shape(y, ee.read_float(kEeStickDivisorY)));
    ee.write_float(ax, x);
    ee.write_float(ay, y);

    const float length = eefp::sqrtss(ee_add(eefp::mulss(x, x), eefp::mulss(y, y)));
    ee.write_float(area + kLength + 4 * s, length);

    const auto previous = static_cast<std::int16_t>(ee.read16(area + kDirection + h));
    ee.write16(area + kPreviousDirection + h, static_cast<std::uint16_t>(previous));

    const float a = ee_d2f(ee_dmul(eefp::cvtss2sd(ee_atan2f(-y, x)), to_degrees));
    ee.write_float(area + kAngle + 4 * s, wrap_degrees(ee_add(a, 360.0f)));

    const std::int16_t direction =
        length < kMinimumLength ? std::int16_t{-1}
                                : sector_of(a, static_cast<std::int16_t>(ee.read16(area + kSectors + h)));
    ee.write16(area + kDirection + h, static_cast<std::uint16_t>(direction));

    const std::int16_t newly = previous == -1 ? direction : std::int16_t{-1};
    ee.write16(area + kNewlyPushed + h, static_cast<std::uint16_t>(newly));

    auto held_for = static_cast<std::int16_t>(ee.read16(area + kDirectionCounter + h));
    if (direction == -1)
        held_for = 0;
    else if (held_for < l.hold)
        held_for = s16(held_for + 1);
    ee.write16(area + kDirectionCounter + h, static_cast<std::uint16_t>(held_for));
    ee.write16(area + kStickRepeatStart + h,
               static_cast<std::uint16_t>(held_for >= l.hold ? direction : newly));

    double_press_step(
        ee, {area + kPushTimer + h, area + kPushState + h, area + kPushFirst + h, area + kDoublePush + h},
        static_cast<std::uint16_t>(newly), 0xFFFF, l.window);
}

// All zero, written a word at a time so that SimMemory needs no fill of its own.
template <class Mem>
void neutral_fill(Mem& ee, std::uint32_t area) {
    for (std::uint32_t at = 0; at < kPadWorkAreaSize; at += 4) ee.write32(area + at, 0);
    ee.write16(area + kSectors, 8);
    ee.write16(area + kSectors + 2, 8);
    for (std::uint32_t at = kDirection; at <= kPreviousDirection + 2; at += 2) ee.write16(area + at, 0xFFFF);
}

template <class Mem>
void process(Mem& ee, std::uint32_t area, const PadReport& report, std::int32_t frame_step,
             double to_degrees) {
    const auto& r = report.bytes;
    const Limits l = limits_for(frame_step);

    // Buttons.
    const std::uint16_t previous = ee.read16(area + kHeld);
    const auto held = static_cast<std::uint16_t>(~(r[2] << 8 | r[3]));
    ee.write16(area + kPrevious, previous);
    ee.write16(area + kHeld, held);
    // Sticks and pressures come from an analog report (mode 7x) or its pressure-less twin (5x).
    const unsigned mode = r[1] >> 4;
    const bool sticks = mode == 7 || mode == 5;
    const auto raw = [&](std::size_t i) -> std::uint8_t { return sticks ? r[i] : 0; };
    const auto axis = [&](std::size_t i) { return sticks ? eefp::cvtsi2ss(r[i] - 128) : 0.0f; };
    ee.write8(area + kRawSticks + 0, raw(6));
    ee.write8(area + kRawSticks + 1, raw(4));
    ee.write8(area + kRawSticks + 2, raw(7));
    ee.write8(area + kRawSticks + 3, raw(5));
    ee.write_float(area + kAxisX, axis(6));
    ee.write_float(area + kAxisX + 4, axis(4));
    ee.write_float(area + kAxisY, axis(7));
    ee.write_float(area + kAxisY + 4, axis(5));
    for (std::uint32_t i = 0; i < 12; ++i) ee.write8(area + kPressures + i, raw(8 + i));

    const auto pressed = static_cast<std::uint16_t>(held & ~previous);
    ee.write16(area + kPressed, pressed);
    const bool same = held == previous;

    auto hold = static_cast<std::int16_t>(ee.read16(area + kHoldCounter));
    if (!same)
        hold = 0;
    else if (hold < l.hold)
        hold = s16(hold + 1);
    ee.write16(area + kHoldCounter, static_cast<std::uint16_t>(hold));
    const bool holding = hold >= l.hold;
    ee.write16(area + kRepeatStart, holding ? held : pressed);

    auto long_count = static_cast<std::int16_t>(ee.read16(area + kLongCounter));
    if (!same)
        long_count = 0;
    else if (holding && long_count < l.long_)
        long_count = s16(long_count + 1);
    ee.write16(area + kLongCounter, static_cast<std::uint16_t>(long_count));
    ee.write16(area + kLongHold, long_count >= l.long_ ? held : std::uint16_t{0});

    auto repeat = static_cast<std::int16_t>(ee.read16(area + kRepeatCounter));
    if (!same)
        repeat = 0;
    else if (holding)
        repeat = s16(repeat + 1);
    if (repeat < l.period) {
        ee.write16(area + kRepeat, pressed);
    } else {
        ee.write16(area + kRepeat, held);
        repeat = 0;
    }
    ee.write16(area + kRepeatCounter, static_cast<std::uint16_t>(repeat));

    double_press_step(ee, {area + kPressTimer, area + kPressState, area + kPressFirst, area + kDoublePress},
                      pressed, 0, l.window);

    // Sticks, in the EE floating-point mode.
    const EeFpuScope scope;
    stick_step(ee, area, 0, l, to_degrees);
    stick_step(ee, area, 1, l, to_degrees);
}

}  // namespace

void make_pad_work_area_neutral(EeView ee, std::uint32_t area) { neutral_fill(ee, area); }
void make_pad_work_area_neutral(SimMemory& mem, std::uint32_t area) { neutral_fill(mem, area); }

void write_pad_work_area(EeView ee, std::uint32_t area, const PadReport& report) {
    process(ee, area, report, static_cast<std::int32_t>(ee.read32(kEeFrameStep)),
            std::bit_cast<double>(ee.read64(kEeRadiansToDegrees)));
}

void write_pad_work_area(SimMemory& mem, std::uint32_t area, const PadReport& report, std::int32_t frame_step,
                         double to_degrees) {
    process(mem, area, report, frame_step, to_degrees);
}

}  // namespace mr
