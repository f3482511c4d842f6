#pragma once
// The one-integer printf formatting that the game applies to format strings read from EE memory.
//
// The format comes from disc data, so it is never handed to the C library: this formatter accepts
// literal text, "%%" and exactly one conversion of d, i, u, o, x, X or c with the flags '-', '+',
// ' ', '#', '0', a decimal width and a decimal precision, and gives the same text printf gives for
// a 32-bit unsigned argument. Anything else (%s, %n, %p, floats, length modifiers, '*', a second
// conversion or none) is refused with std::runtime_error.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mr {

// The formatted text, cut to at most `max_length` characters. For %c of 0 the text holds a NUL.
std::string format_ee_integer(std::string_view format, std::uint32_t value, std::size_t max_length);

}  // namespace mr
