#pragma once
// UTF-8 and UTF-16 through the system's conversions, for the game program's Win32 code.

#include <string>
#include <string_view>

namespace mr::win {

std::string utf8_of(std::wstring_view text);
std::wstring wide_of(std::string_view text);

}  // namespace mr::win
