/*
 * Turns decimal text into a 32-bit integer with one scanning loop that the other two entry points
 * reuse: one first refuses text holding anything besides a sign and digits, the other replaces a
 * missing number by 0.
 */
#include "game/machine/text_int.hpp"

#include <limits>

namespace mr {

std::optional<int32_t> parse_c_int32(std::string_view text) {
    size_t i = 0;
    auto is_space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    while (i < text.size() && is_space(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const size_t first_digit = i;
    // Accumulated as a magnitude capped just above the largest one that matters, so the loop
    // never overflows however many digits follow.
    constexpr int64_t cap = int64_t{1} << 32;
    int64_t magnitude = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (magnitude < cap) magnitude = magnitude * 10 + (text[i] - '0');
        ++i;
    }
    // Testing the position, not the magnitude, tells a lone sign or empty text from a real "0".
    if (i == first_digit) return std::nullopt;
    const int64_t value = negative ? -magnitude : magnitude;
    // 2147483648 is one too large and gives 2147483647; with a minus sign it is exactly the lower
    // limit and passes unchanged.
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

std::optional<int32_t> parse_whole_int32(std::string_view text) {
    const size_t digits = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (text.size() == digits) return std::nullopt;
    // Leading white space fails here, so parse_c_int32 never gets any to skip.
    for (size_t i = digits; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    return parse_c_int32(text);
}

int32_t atoi_int32(std::string_view text) { return parse_c_int32(text).value_or(0); }

}  // namespace mr
