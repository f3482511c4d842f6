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

bool parse_release_list(std::string_view text, std::vector<ReleaseInfo>& releases, std::string& error);
std::string archive_asset_name(const ReleaseInfo& release);
std::int32_t choose_release(const std::vector<ReleaseInfo>& releases, std::int32_t channel);

// The list fetched with `fetch` (an API GET of at most 4 MiB) and the choice for the channel.
using ReleaseListFetch = std::function<HttpResult(const std::string& url)>;
ReleaseQuery query_releases(std::int32_t channel, const std::string& url, const ReleaseListFetch& fetch);

}  // namespace mr::update
