#pragma once
// File names compared as Windows compares them without regard to case: one UTF-16 code unit at a
// time through the simple upper-case mapping (so "Ä" and "ä", "Σ", "σ" and "ς" are one name, and
// "ß" stays apart from "SS"). Units outside the Basic Multilingual Plane (surrogates) are not
// folded.

#include <string>
#include <string_view>

namespace mr::update {

// The upper case of one UTF-16 code unit; the unit itself when it has none.
char16_t upper_case_unit(char16_t unit);

// The comparison key of a UTF-8 file name: its UTF-16 units, each upper-cased.
std::wstring file_name_case_key(std::string_view utf8_name);

}  // namespace mr::update
