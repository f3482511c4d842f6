#pragma once
// The release list of the release API: reading it into records, the archive and checksum assets of
// each release, and the choice of the one release to offer on a channel (0 stable, 1 preview).

#include "update/http.hpp"
#include "update/version.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mr::update {

struct ReleaseAsset {
    std::string name;
    std::string url;
    std::string digest;  // "sha256:" and 64 hexadecimal digits, lower-cased; empty when none
    std::uint64_t size = 0;
};

struct ReleaseInfo {
    ReleaseVersion version;
    std::string tag;
    std::string name;
    std::string html_url;
    bool prerelease = false;
    bool draft = false;
    std::vector<ReleaseAsset> assets;
    std::int32_t archive_index = -1;
    std::int32_t sums_index = -1;
};

struct ReleaseQuery {
    bool ok = false;
    bool offline = false;
    bool rate_limited = false;
    bool newer = false;
    std::string error;
    std::vector<ReleaseInfo> releases;
    std::int32_t chosen = -1;
};

inline constexpr std::int32_t kStableChannel = 0;
inline constexpr std::int32_t kPreviewChannel = 1;

// The API's base address: `MR_UPDATE_API` when it names plain HTTP on the loopback host with a
// port (a test server), else the release API's host; trailing "/" removed. `env_value` null when
// the variable is not set.
std::string release_api_base(const std::string* env_value);
// base + "/repos/" + repository + "/releases?per_page=30".
std::string releases_url(std::string_view base, std::string_view repository);

// Whether GitHub could hold `repository` ("owner/name"): an owner of 1 to 39 letters, digits and
// hyphens that neither begins nor ends with a hyphen, a name of letters, digits, ".", "_" and "-"
// other than "." and "..", and nothing more. The release repository of the development builds
// (scripts/build.sh) has an owner ending in a hyphen, so that no one can own it.
bool github_could_hold(std::string_view repository);
// Whether a build can check for updates: it names a release repository, and that repository is
// one GitHub could hold or `api_base` (release_api_base) is a test server's, not the release API's.
// Otherwise the launcher says that updates are not available in this build: a check could only
// fail, and would blame the connection.
bool update_checks_possible(std::string_view repository, std::string_view api_base);

bool parse_release_list(std::string_view text, std::vector<ReleaseInfo>& releases, std::string& error);
std::string archive_asset_name(const ReleaseInfo& release);
std::int32_t choose_release(const std::vector<ReleaseInfo>& releases, std::int32_t channel);

// The list fetched with `fetch` (an API GET of at most 4 MiB) and the choice for the channel.
using ReleaseListFetch = std::function<HttpResult(const std::string& url)>;
ReleaseQuery query_releases(std::int32_t channel, const std::string& url, const ReleaseListFetch& fetch);

}  // namespace mr::update
