#pragma once
// Pairs of file names (UTF-8) and whether the release's name rule takes them for one name when it
// ignores letter case: the table that the portable rule is checked against natively and, under
// Wine, against the system's own comparison. The rule folds every letter that has a one-letter
// upper case; a pair marked `broader` is one name to the rule while some systems' upper-case tables
// keep it apart (refusing such a pair costs nothing, missing one lets two files meet).

#include <array>

namespace mr::test {

struct NameCasePair {
    const char* a;
    const char* b;
    bool same;
    bool broader = false;
};

inline constexpr std::array<NameCasePair, 18> kNameCasePairs = {{
    {"Readme.txt", "README.TXT", true},
    {"readme.txt", "readme.txt ", false},
    {"\xC3\x84.txt", "\xC3\xA4.txt", true},              // Ä, ä
    {"\xC3\x84.txt", "A.txt", false},                    // Ä, A
    {"\xCE\xA3.md", "\xCF\x83.md", true},                // Σ, σ
    {"\xCF\x82.md", "\xCF\x83.md", true, true},          // ς, σ (both Σ)
    {"\xC3\xBF.txt", "\xC5\xB8.txt", true},              // ÿ, Ÿ (far apart)
    {"\xC7\x84.txt", "\xC7\x85.txt", true, true},        // Ǆ, ǅ (title case)
    {"\xC7\x84.txt", "\xC7\x86.txt", true},              // Ǆ, ǆ
    {"\xC4\x80.txt", "\xC4\x81.txt", true},              // Ā, ā (every other unit)
    {"\xC4\x81.txt", "\xC4\x82.txt", false},             // ā, Ă
    {"\xD0\x96.txt", "\xD0\xB6.txt", true},              // Ж, ж
    {"\xEF\xBC\xA1.txt", "\xEF\xBD\x81.txt", true},      // Ａ, ａ (full width)
    {"\xE2\x85\xA7.txt", "\xE2\x85\xB7.txt", true},      // Ⅷ, ⅷ
    {"\xC3\x9F.txt", "SS.txt", false},                   // ß has no one-letter upper case
    {"\xC3\xA9.txt", "e.txt", false},                    // é, e
    {"\xF0\x9F\x98\x80" "a.txt", "\xF0\x9F\x98\x80" "A.txt", true},  // beside a surrogate pair
    {"\xF0\x90\x90\xA8.txt", "\xF0\x90\x90\x80.txt", false},  // Deseret: beyond one unit, not folded
}};

}  // namespace mr::test
