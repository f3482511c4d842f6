#include "update/version.hpp"

namespace mr::update {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One to six decimal digits at `pos`; a seventh digit right after the sixth is an error.
bool read_component(std::string_view s, std::size_t& pos, std::int32_t& out) {
    std::int32_t value = 0;
    std::size_t count = 0;
    while (pos < s.size() && is_digit(s[pos])) {
        if (count == 6) return false;
        value = value * 10 + (s[pos] - '0');
        ++count;
        ++pos;
    }
    if (count == 0) return false;
    out = value;
    return true;
}

}  // namespace

ReleaseVersion parse_version(std::string_view text) {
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

int ReleaseVersion::compare(const ReleaseVersion& other) const {
    auto rank = [](std::int32_t rc) -> std::int64_t { return rc < 0 ? (std::int64_t{1} << 40) : rc; };
    const std::int64_t a[] = {major, minor, patch, rank(rc), build};
    const std::int64_t b[] = {other.major, other.minor, other.patch, rank(other.rc), other.build};
    for (int i = 0; i < 5; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

std::string ReleaseVersion::to_string() const {
    std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (rc >= 0) s += "-rc" + std::to_string(rc);
    if (build > 0) s += "." + std::to_string(build);
    return s;
}

std::string ReleaseVersion::display_name() const {
    std::string s = rc < 0 ? std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch)
                           : "RC" + std::to_string(rc);
    if (build > 0) s += " Build " + std::to_string(build);
    return s;
}

ReleaseVersion installed_version() { return parse_version(kInstalledVersionText); }

}  // namespace mr::update
