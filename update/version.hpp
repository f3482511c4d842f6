#pragma once
// Release versions: the one type behind every "is this newer" decision of the update client, and
// the installed version, which exists once: `kInstalledVersionText`. Every text that names the
// installed version (the launcher's title and subtitle, the bug report, the game's --version line)
// is made from it, at compile time where the text is a constant.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace mr::update {

// The launcher's own version, as printed and handed to the updater.
inline constexpr std::string_view kInstalledVersionText = "1.0.1-rc6.11";

struct ReleaseVersion {
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t patch = 0;
    std::int32_t rc = -1;    // release-candidate number; -1 for a release
    std::int32_t build = 0;  // 0 when the text names no build
    bool valid = false;

    // -1 lower, 0 equal, 1 higher. A release ranks above every release candidate of it.
    int compare(const ReleaseVersion& other) const;
    // Canonical text: "1.0.1-rc6.11", "1.0.2", "1.2.3.4".
    std::string to_string() const;
    // Short text for the user: "RC6 Build 11", "1.0.2", "1.2.3 Build 4".
    std::string display_name() const;
};

// A text of at most 95 characters put together at compile time from ASCII pieces, as narrow or
// wide characters, so that a constant (a window title, a control's text) can be made from the
// version without a second copy of it. Always terminated.
template <typename Char>
struct ConstantText {
    Char chars[96]{};
    std::size_t size = 0;

    constexpr ConstantText& operator+=(std::string_view ascii) {
        for (const char c : ascii) {
            if (size + 1 >= std::size(chars)) throw std::length_error("constant text too long");
            chars[size++] = static_cast<Char>(c);
        }
        return *this;
    }
    constexpr ConstantText& operator+=(std::int32_t number) {
        if (number < 0) *this += "-";
        char digits[11]{};
        std::size_t n = 0;
        auto value =
            number < 0 ? 0u - static_cast<std::uint32_t>(number) : static_cast<std::uint32_t>(number);
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (n > 0) *this += std::string_view(&digits[--n], 1);
        return *this;
    }
    constexpr const Char* c_str() const { return chars; }
    constexpr std::basic_string_view<Char> view() const { return {chars, size}; }
};

template <typename Char = char>
constexpr ConstantText<Char> constant_text(std::initializer_list<std::string_view> pieces) {
    ConstantText<Char> text;
    for (const std::string_view piece : pieces) text += piece;
    return text;
}

namespace version_detail {

constexpr bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One to six decimal digits at `pos`; a seventh digit right after the sixth is an error.
constexpr bool read_component(std::string_view s, std::size_t& pos, std::int32_t& out) {
    std::int32_t value = 0;
    std::size_t count = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        if (count == 6) return false;
        value = value * 10 + (s[pos] - '0');
        ++count;
        ++pos;
    }
    if (count == 0) return false;
    out = value;
    return true;
}

}  // namespace version_detail

// Never fails: a malformed text gives the invalid value (0.0.0, rc -1, build 0, not valid).
constexpr ReleaseVersion parse_version(std::string_view text) {
    using version_detail::is_blank;
    using version_detail::read_component;
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    std::size_t pos = 0;
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    if (pos < text.size() && (text[pos] == 'v' || text[pos] == 'V')) ++pos;

    ReleaseVersion v;
    const ReleaseVersion invalid;
    if (!read_component(text, pos, v.major)) return invalid;
    if (pos >= text.size() || text[pos] != '.') return invalid;
    ++pos;
    if (!read_component(text, pos, v.minor)) return invalid;
    if (pos >= text.size() || text[pos] != '.') return invalid;
    ++pos;
    if (!read_component(text, pos, v.patch)) return invalid;

    if (text.size() - pos >= 3 && text[pos] == '-' && (text[pos + 1] == 'r' || text[pos + 1] == 'R') &&
        (text[pos + 2] == 'c' || text[pos + 2] == 'C')) {
        pos += 3;
        if (!read_component(text, pos, v.rc)) return invalid;
    }
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        if (!read_component(text, pos, v.build)) return invalid;
    }
    if (pos != text.size()) return invalid;
    v.valid = true;
    return v;
}

// The display form (`ReleaseVersion::display_name`): "RC" and the release-candidate number, or
// major.minor.patch for a release; then " Build " and the build when there is one.
template <typename Char = char>
constexpr ConstantText<Char> display_text(const ReleaseVersion& v) {
    ConstantText<Char> text;
    if (v.rc < 0) {
        ((((text += v.major) += ".") += v.minor) += ".") += v.patch;
    } else {
        (text += "RC") += v.rc;
    }
    if (v.build > 0) (text += " Build ") += v.build;
    return text;
}

inline constexpr ReleaseVersion kInstalledVersion = parse_version(kInstalledVersionText);
static_assert(kInstalledVersion.valid, "the installed version must be a valid version text");

// "RC6 Build 11": the installed version as the user reads it.
inline constexpr ConstantText<char> kInstalledDisplayName = display_text(kInstalledVersion);

constexpr ReleaseVersion installed_version() { return kInstalledVersion; }

}  // namespace mr::update
