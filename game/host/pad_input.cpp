/*
 * Builds one tick's PS2 pad report from two sources and drives the pad's motors. The first
 * connected XInput pad supplies buttons and sticks; the keyboard is then laid over them while the
 * game window has the foreground. Reading also records in `AppState` which pad was used, and the
 * rumble calls act on that index, so the report has to be read before the tick's rumble is
 * applied. The last motor levels sent are kept in `AppState` too, which lets repeated requests
 * pass without another device call.
 */
#include "game/host/pad_input.hpp"

#include <algorithm>
#include <cmath>

namespace mr {

namespace {

using namespace pad_button;

struct ButtonBit {
    std::uint16_t from;  // XInput button bit
    std::uint16_t to;    // PS2 button bit
};

// L2 and R2 have no entry because XInput reports the triggers as analogue values;
// `read_pad_report` compares those with the threshold below.
constexpr ButtonBit kXInputButtons[] = {
    {0x0001, kUp},     {0x0002, kDown},   {0x0004, kLeft},   {0x0008, kRight},    {0x0010, kStart},
    {0x0020, kSelect}, {0x0040, kL3},     {0x0080, kR3},     {0x0100, kL1},       {0x0200, kR1},
    {0x1000, kCross},  {0x2000, kCircle}, {0x4000, kSquare}, {0x8000, kTriangle},
};
constexpr std::uint8_t kTriggerThreshold = 64;  // a trigger above it holds L2 or R2

struct KeyBit {
    int key;  // virtual-key code
    std::uint16_t bit;
};

// Keys may share a button, as the two kR1 entries do, since matching bits are ORed together. L3
// and R3 have no key.
constexpr KeyBit kKeys[] = {
    {0x4A, kR1},     {0x01, kR1},     {0xA0, kL1},       {0x51, kL2},    {0x45, kR2},
    {0x21, kUp},     {0x22, kDown},   {0x24, kLeft},     {0x23, kRight}, {0x5A, kCross},
    {0x58, kCircle}, {0x43, kSquare}, {0x56, kTriangle}, {0x0D, kStart}, {0x08, kSelect},
};

// A keyboard stick axis: the first key gives 0x00, the second 0xFF, and the first wins when both
// are down.
struct KeyAxis {
    int low_key;
    int high_key;
};
constexpr KeyAxis kKeyAxes[4] = {
    {0x41, 0x44},  // left x: A, D
    {0x57, 0x53},  // left y: W, S
    {0x25, 0x27},  // right x: Left, Right arrows
    {0x26, 0x28},  // right y: Up, Down arrows
};

std::uint8_t key_axis(PadDevices& devices, const KeyAxis& axis) {
    if (devices.key_down(axis.low_key)) return 0x00;
    if (devices.key_down(axis.high_key)) return 0xFF;
    return kPadStickCentre;
}

// Maps -1..1 to 0..255: -1 gives 0, 1 gives 255, and 0 gives 127.5, which rounds to 128.
std::uint8_t axis_byte(float v) {
    const float scaled = std::round((v + 1.0f) * 127.5f);  // halves away from zero
    return static_cast<std::uint8_t>(std::clamp(scaled, 0.0f, 255.0f));
}

}  // namespace

std::uint16_t stick_to_pad_axis(std::int16_t x, std::int16_t y) {
    // The clamp is needed for -32768, which divides to slightly below -1.
    float fx = std::clamp(static_cast<float>(x) / 32767.0f, -1.0f, 1.0f);
    float fy = std::clamp(static_cast<float>(y) / 32767.0f, -1.0f, 1.0f);
    const float m = std::max(std::fabs(fx), std::fabs(fy));
    // Dividing by the larger component pushes the direction out to the edge of the square, and r
    // scales it back by the stick's distance from the centre. For x = y = 23170 both parts are
    // about 0.707 and r is about 1, so both become about 1 and the x byte is 255. The test keeps a
    // centred stick from dividing by zero.
    if (m > 0.0f) {
        const float r = std::min(std::sqrt(fx * fx + fy * fy), 1.0f);
        fx = fx / m * r;
        fy = fy / m * r;
    }
    const std::uint8_t xb = axis_byte(fx);
    // Subtracting from 255 turns y to grow downwards: full up gives 0, and a centred stick gives
    // 127 where x gives 128.
    const std::uint8_t yb = static_cast<std::uint8_t>(255 - axis_byte(fy));
    return static_cast<std::uint16_t>(xb | (yb << 8));
}

std::uint16_t key_pad_button(int virtual_key) {
    std::uint16_t buttons = 0;
    for (const KeyBit& k : kKeys)
        if (k.key == virtual_key) buttons |= k.bit;
    return buttons;
}

PadReport read_pad_report(AppState& app, PadDevices& devices) {
    // Stays -1 when no pad answers, which makes the rumble calls send no new levels.
    app.xinput_pad = -1;
    std::uint16_t buttons = 0;
    std::array<std::uint8_t, 4> sticks{kPadStickCentre, kPadStickCentre, kPadStickCentre, kPadStickCentre};

    for (int index = 0; index < 4; ++index) {
        PadState pad;
        if (!devices.pad_state(index, pad)) continue;
        app.xinput_pad = index;
        for (const ButtonBit& b : kXInputButtons)
            if ((pad.buttons & b.from) != 0) buttons |= b.to;
        if (pad.left_trigger > kTriggerThreshold) buttons |= kL2;
        if (pad.right_trigger > kTriggerThreshold) buttons |= kR2;
        const std::uint16_t left = stick_to_pad_axis(pad.thumb_lx, pad.thumb_ly);
        const std::uint16_t right = stick_to_pad_axis(pad.thumb_rx, pad.thumb_ry);
        sticks = {static_cast<std::uint8_t>(left), static_cast<std::uint8_t>(left >> 8),
                  static_cast<std::uint8_t>(right), static_cast<std::uint8_t>(right >> 8)};
        break;
    }

    if (devices.window_in_foreground()) {
        std::array<std::uint8_t, 4> keys{};
        for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = key_axis(devices, kKeyAxes[i]);
        // Keys replace a stick as a whole: with D alone held, left x becomes 0xFF and left y the
        // centre, whatever the pad's left stick says. A stick with no key down keeps the pad's
        // values.
        for (std::size_t pair = 0; pair < 4; pair += 2) {
            if (keys[pair] != kPadStickCentre || keys[pair + 1] != kPadStickCentre) {
                sticks[pair] = keys[pair];
                sticks[pair + 1] = keys[pair + 1];
            }
        }
        for (const KeyBit& k : kKeys)
            if (devices.key_down(k.key)) buttons |= k.bit;
    }

    app.pad_buttons = buttons;
    app.pad_sticks = sticks;
    return make_pad_report(buttons, sticks[0], sticks[1], sticks[2], sticks[3]);
}

namespace {

// Steps 1 and 2 of both rumble calls: a pad that is no longer the one read is stopped, and the pad
// read becomes the rumble pad.
void follow_read_pad(AppState& app, PadDevices& devices) {
    // The old pad must be stopped before its index is overwritten, as nothing else remembers it.
    if (app.xinput_pad != app.rumble_pad && app.rumble_pad >= 0) devices.set_vibration(app.rumble_pad, 0, 0);
    app.rumble_pad = app.xinput_pad;
}

}  // namespace

void set_pad_rumble(AppState& app, PadDevices& devices, std::uint16_t left, std::uint16_t right) {
    follow_read_pad(app, devices);
    if (app.xinput_pad >= 0 && (left != app.rumble_left || right != app.rumble_right)) {
        devices.set_vibration(app.xinput_pad, left, right);
        app.rumble_left = left;
        app.rumble_right = right;
    }
}

void stop_pad_rumble(AppState& app, PadDevices& devices) {
    follow_read_pad(app, devices);
    if (app.xinput_pad >= 0 && (app.rumble_left != 0 || app.rumble_right != 0)) {
        devices.set_vibration(app.xinput_pad, 0, 0);
        app.rumble_left = 0;
        app.rumble_right = 0;
    }
}

void apply_pad_vibration(AppState& app, PadDevices& devices, const std::vector<SoundRequest>& requests) {
    for (const SoundRequest& r : requests) {
        if (r.kind != kSoundPadMotors) continue;
        const auto level = static_cast<std::uint16_t>(r.channel & 0xFFFF);  // the halfword at +20
        // 257 is 0x101, so the level byte is repeated in both halves and the full range is
        // reached: 255 gives 0xFFFF and 128 gives 0x8080.
        set_pad_rumble(app, devices, static_cast<std::uint16_t>(level * 257), r.param != 0 ? 0xFFFF : 0);
    }
}

}  // namespace mr
