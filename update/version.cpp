/*
 * Orders release versions and writes them as text. A comparison walks the fields from major down
 * to build, and the first difference decides.
 */
#include "update/version.hpp"

namespace mr::update {

int ReleaseVersion::compare(const ReleaseVersion& other) const {
    // A release's rc of -1 becomes 2^40, above any 32-bit candidate number, so 1.0.1 ranks above
    // 1.0.1-rc6 before the builds are compared.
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

std::string ReleaseVersion::display_name() const { return std::string(display_text(*this).view()); }

}  // namespace mr::update
