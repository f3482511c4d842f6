#pragma once
// The game's printf formatting of format strings read from EE memory. The formats come from disc
// data, so they are never handed to the C library: both formatters here build printf's text for
// the conversions the game uses and nothing else (no %n, %p or floats, no '*').
//
// format_ee_integer is the strict one-integer form: it accepts
// literal text, "%%" and exactly one conversion of d, i, u, o, x, X or c with the flags '-', '+',
// ' ', '#', '0', a decimal width and a decimal precision, and gives the same text printf gives for
// a 32-bit unsigned argument. Anything else (%s, %n, %p, floats, length modifiers, '*', a second
// conversion or none) is refused with std::runtime_error.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace mr {

// The formatted text, cut to at most `max_length` characters. For %c of 0 the text holds a NUL.
std::string format_ee_integer(std::string_view format, std::uint32_t value, std::size_t max_length);

// The game's own printf (the front end's ee_sprintf), over a format that ends at its first NUL or
// its end. Literal bytes are copied; at '%' the bytes of "-+ #0123456789." are collected, 'l' and
// 'h' are dropped (no narrowing), a second '%' writes '%', and any other byte is the conversion
// letter, which takes the next argument (0 once the list is used up):
//   d i u o x X c  printf's text for the argument as an unsigned 32-bit value widened to 64 bits
//                  (d and i show it signed; c shows its low byte),
//   s              the argument is an EE address: read_string gives the string there, of which at
//                  most 120 bytes are used, with printf's width, precision and '-',
//   anything else  nothing (the argument is still used up).
// Each conversion's text is cut to 127 bytes and ends at a NUL it holds (%c of 0 writes nothing).
// A format that ends inside a conversion writes only what came before the '%'.
inline constexpr std::size_t kEePrintfConversionMax = 127;
inline constexpr std::size_t kEePrintfStringMax = 120;
std::string format_ee_printf(std::string_view format, std::span<const std::uint32_t> arguments,
                             const std::function<std::string(std::uint32_t)>& read_string);

}  // namespace mr
