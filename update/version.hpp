#pragma once
// Release versions: the one type behind every "is this newer" decision of the update client.

#include <cstdint>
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

// Never fails: a malformed text gives the invalid value (0.0.0, rc -1, build 0, not valid).
ReleaseVersion parse_version(std::string_view text);

ReleaseVersion installed_version();

}  // namespace mr::update
