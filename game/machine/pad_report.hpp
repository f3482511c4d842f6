#pragma once
// The PS2 analog pad as the console game reads it: the button word and the 20-byte report of a
// DualShock 2 in analog mode with pressure.
//
// The button word is a u16 in which a set bit means held; the report carries it inverted (a clear
// bit means held), high byte first.

#include <array>
#include <cstdint>

namespace mr {

namespace pad_button {
inline constexpr std::uint16_t kL2 = 0x0001;
inline constexpr std::uint16_t kR2 = 0x0002;
inline constexpr std::uint16_t kL1 = 0x0004;
inline constexpr std::uint16_t kR1 = 0x0008;
inline constexpr std::uint16_t kTriangle = 0x0010;
inline constexpr std::uint16_t kCircle = 0x0020;
inline constexpr std::uint16_t kCross = 0x0040;
inline constexpr std::uint16_t kSquare = 0x0080;
inline constexpr std::uint16_t kSelect = 0x0100;
inline constexpr std::uint16_t kL3 = 0x0200;
inline constexpr std::uint16_t kR3 = 0x0400;
inline constexpr std::uint16_t kStart = 0x0800;
inline constexpr std::uint16_t kUp = 0x1000;
inline constexpr std::uint16_t kRight = 0x2000;
inline constexpr std::uint16_t kDown = 0x4000;
inline constexpr std::uint16_t kLeft = 0x8000;
}  // namespace pad_button

inline constexpr std::uint8_t kPadAnalogMode = 0x73;
inline constexpr std::uint8_t kPadStickCentre = 0x80;

// Bytes: 0 0x00; 1 the mode 0x73; 2 and 3 the high and low byte of the button word, inverted;
// 4, 5 right stick x, y; 6, 7 left stick x, y (0 left or up, 0x80 centre, 255 right or down);
// 8..19 the pressure of Right, Left, Up, Down, Triangle, Circle, Cross, Square, L1, R1, L2, R2
// (0xFF held, 0x00 not).
struct PadReport {
    std::array<std::uint8_t, 20> bytes{};
    bool operator==(const PadReport&) const = default;
};

// The report of a button word and the four stick bytes.
PadReport make_pad_report(std::uint16_t buttons, std::uint8_t left_x, std::uint8_t left_y,
                          std::uint8_t right_x, std::uint8_t right_y);
// No button held, both sticks centred, no pressure.
PadReport make_neutral_pad_report();

}  // namespace mr
