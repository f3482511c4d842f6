/*
 * Packs a button word and four stick bytes into the 20-byte report; the neutral report takes the
 * same route, so its two button bytes are 0xFF, not 0.
 */
#include "game/machine/pad_report.hpp"

namespace mr {

namespace {

// The buttons whose pressure bytes 8..19 of the report carry, in byte order.
constexpr std::array<std::uint16_t, 12> kPressureButtons = {
    pad_button::kRight,    pad_button::kLeft,   pad_button::kUp,    pad_button::kDown,
    pad_button::kTriangle, pad_button::kCircle, pad_button::kCross, pad_button::kSquare,
    pad_button::kL1,       pad_button::kR1,     pad_button::kL2,    pad_button::kR2,
};

}  // namespace

PadReport make_pad_report(std::uint16_t buttons, std::uint8_t left_x, std::uint8_t left_y,
                          std::uint8_t right_x, std::uint8_t right_y) {
    PadReport r;
    r.bytes[0] = 0x00;
    r.bytes[1] = kPadAnalogMode;
    // The complement is computed as an int and each cast keeps eight bits: Cross alone (0x0040)
    // gives 0xFF here and 0xBF in the next byte.
    r.bytes[2] = static_cast<std::uint8_t>(~buttons >> 8);
    r.bytes[3] = static_cast<std::uint8_t>(~buttons);
    // The right stick goes first here, although the parameters take the left one first.
    r.bytes[4] = right_x;
    r.bytes[5] = right_y;
    r.bytes[6] = left_x;
    r.bytes[7] = left_y;
    for (std::size_t i = 0; i < kPressureButtons.size(); ++i)
        r.bytes[8 + i] = (buttons & kPressureButtons[i]) != 0 ? 0xFF : 0x00;
    return r;
}

PadReport make_neutral_pad_report() {
    return make_pad_report(0, kPadStickCentre, kPadStickCentre, kPadStickCentre, kPadStickCentre);
}

}  // namespace mr
