#pragma once
// Whole numbers written in text, read the way the C library's string-to-long conversion reads
// them, but with the same 32-bit limits on every target.

#include <cstdint>
#include <optional>
#include <string_view>

namespace mr {

// Leading white space and one sign are allowed, the digits run up to the first other character
// and any later text is ignored; values beyond the 32-bit range saturate at its limits. Nothing
// when no digit follows the white space and sign.
std::optional<int32_t> parse_c_int32(std::string_view text);

// The whole text as one number: an optional sign and digits, nothing before or after them
// (saturating like parse_c_int32). Nothing for any other text.
std::optional<int32_t> parse_whole_int32(std::string_view text);

// As the C library's atoi: text without digits reads as 0 (saturating like parse_c_int32).
int32_t atoi_int32(std::string_view text);

}  // namespace mr
