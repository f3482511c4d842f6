/*
 * Turns the release API's JSON answer into release records and picks the one to offer.
 * query_releases runs the chain: it fetches the URL, parse_release_list builds a record from each
 * object through read_release, choose_release returns an index into that list, and the version
 * found there is compared with the installed one. A record refers to its archive and checksum file
 * by index into its own assets vector, so that vector must not be reordered afterwards.
 */
#include "update/releases.hpp"

#include "update/http.hpp"
#include "update/json.hpp"
#include "update/release_repository.hpp"
#include "update/rules.hpp"

#include <cmath>

namespace mr::update {

namespace {

// A missing member, or one of another kind such as the string "true", counts as false.
bool bool_member(const JsonValue& object, std::string_view key) {
    const JsonValue* v = object.find(key);
    return v != nullptr && v->kind == JsonValue::Boolean && v->boolean;
}

// A JSON number as a byte count: fractions dropped; negative, not finite or beyond 64 bits gives 0.
std::uint64_t size_member(const JsonValue& object) {
    const JsonValue* v = object.find("size");
    if (v == nullptr || v->kind != JsonValue::Number || !std::isfinite(v->number) || v->number < 0.0)
        return 0;
    const double whole = std::floor(v->number);
    // The bound is tested before the cast because converting a double that does not fit the
    // integer type is undefined. 2^64 is exact as a double, while 2^64 - 1 would round up to it,
    // hence the >=; the largest double below, 2^64 - 2048, still converts.
    if (whole >= 18446744073709551616.0) return 0;  // 2^64
    return static_cast<std::uint64_t>(whole);
}

// Gives a record whatever the item holds, with missing strings left empty; choose_release passes
// over the unusable ones. The version comes from the tag alone and must be set before the archive
// search, which builds the expected file name from it.
ReleaseInfo read_release(const JsonValue& item) {
    ReleaseInfo r;
    r.tag = item.string_member("tag_name");
    r.name = item.string_member("name");
    r.html_url = item.string_member("html_url");
    r.prerelease = bool_member(item, "prerelease");
    r.draft = bool_member(item, "draft");
    r.version = parse_version(r.tag);
    if (const JsonValue* assets = item.find("assets");
        assets != nullptr && assets->kind == JsonValue::Array) {
        for (const JsonValue& a : assets->array) {
            if (a.kind != JsonValue::Object) continue;
            const std::string state = a.string_member("state");
            // An asset without a state is accepted. Because others are skipped here, the indexes
            // count kept assets and not JSON positions: after one skipped entry, the next asset
            // gets index 0.
            if (!state.empty() && state != "uploaded") continue;
            ReleaseAsset asset;
            asset.name = a.string_member("name");
            asset.url = a.string_member("browser_download_url");
            asset.digest = ascii_lower(a.string_member("digest"));
            asset.size = size_member(a);
            r.assets.push_back(std::move(asset));
        }
    }
    const auto count = static_cast<std::int32_t>(r.assets.size());
    if (r.version.valid) {
        const std::string wanted = ascii_lower(archive_asset_name(r));
        for (std::int32_t i = 0; i < count; ++i) {
            if (ascii_lower(r.assets[i].name) == wanted) r.archive_index = i;
        }
    }
    // Also reached when the tag gave no valid version. A looser match counts only when it is the
    // single one: with two such zips matches is 2 and archive_index stays -1, since either would
    // be a guess.
    if (r.archive_index < 0) {
        std::int32_t found = -1, matches = 0;
        for (std::int32_t i = 0; i < count; ++i) {
            const std::string lower = ascii_lower(r.assets[i].name);
            if (lower.starts_with("tarvel-morvex-ridge-reworked") && lower.ends_with(".zip")) {
                found = i;
                ++matches;
            }
        }
        if (matches == 1) r.archive_index = found;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        if (ascii_lower(r.assets[i].name) == "sha256sums.txt") r.sums_index = i;
    }
    return r;
}

}  // namespace

std::string release_api_base(const std::string* env_value) {
    std::string base(kReleaseApiBase);
    if (env_value != nullptr) {
        // Any other value is ignored without an error and the release API stays in use.
        if (is_loopback_http(*env_value, true)) base = *env_value;
    }
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

std::string releases_url(std::string_view base, std::string_view repository) {
    // The base must come without a trailing "/", as release_api_base leaves it, or the path would
    // begin with two.
    return std::string(base) + "/repos/" + std::string(repository) + "/releases?per_page=30";
}

bool github_could_hold(std::string_view repository) {
    const std::size_t slash = repository.find('/');
    if (slash == std::string_view::npos) return false;
    const std::string_view owner = repository.substr(0, slash);
    // Everything after the first slash is the name, so "a/b/c" gives "b/c" and its slash fails the
    // character test below.
    const std::string_view name = repository.substr(slash + 1);
    auto alnum = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    if (owner.empty() || owner.size() > 39 || owner.front() == '-' || owner.back() == '-') return false;
    for (const char c : owner)
        if (!alnum(c) && c != '-') return false;
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name)
        if (!alnum(c) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

bool update_checks_possible(std::string_view repository, std::string_view api_base) {
    if (repository.empty()) return false;
    // The comparison is exact, so api_base has to come from release_api_base: with a trailing "/"
    // the real API's address would pass for a test server.
    return api_base != kReleaseApiBase || github_could_hold(repository);
}

// The list is emptied first, so a failure leaves no earlier releases behind. An empty array is a
// success with no releases.
bool parse_release_list(std::string_view text, std::vector<ReleaseInfo>& releases, std::string& error) {
    releases.clear();
    JsonValue doc;
    if (!parse_json(text, doc, error)) return false;
    if (doc.kind != JsonValue::Array) {
        error = "the release list is not an array";
        return false;
    }
    for (const JsonValue& item : doc.array) {
        if (item.kind == JsonValue::Object) releases.push_back(read_release(item));
    }
    return true;
}

std::string archive_asset_name(const ReleaseInfo& release) {
    return "Tarvel-Morvex-Ridge-Reworked-" + release.version.to_string() + ".zip";
}

std::int32_t choose_release(const std::vector<ReleaseInfo>& releases, std::int32_t channel) {
    std::int32_t chosen = -1;
    for (std::size_t i = 0; i < releases.size(); ++i) {
        const ReleaseInfo& r = releases[i];
        if (r.draft || !r.version.valid || r.archive_index < 0) continue;
        if (channel == kStableChannel && (r.prerelease || r.version.rc >= 0)) continue;
        // The strict comparison keeps the earlier entry when two versions are equal; otherwise
        // list order does not matter.
        if (chosen < 0 || r.version.compare(releases[static_cast<std::size_t>(chosen)].version) > 0) {
            chosen = static_cast<std::int32_t>(i);
        }
    }
    return chosen;
}

ReleaseQuery query_releases(std::int32_t channel, const std::string& url, const ReleaseListFetch& fetch) {
    ReleaseQuery q;
    const HttpResult http = fetch(url);
    // The body is parsed only when the fetch also reported no error; a 200 with an error text
    // takes the failure path below.
    if (http.status == 200 && http.error.empty()) {
        std::string error;
        if (parse_release_list(http.body, q.releases, error)) {
            // This means only that the list was read: chosen may still be -1 and newer false.
            q.ok = true;
            q.chosen = choose_release(q.releases, channel);
            q.newer = q.chosen >= 0 &&
                      q.releases[static_cast<std::size_t>(q.chosen)].version.compare(installed_version()) > 0;
        } else {
            q.error = "GitHub's answer could not be read (" + error + ")";
        }
        return q;
    }
    q.offline = http.offline;
    q.rate_limited = http.rate_limited;
    q.error = http.error.empty() ? "GitHub did not answer" : http.error;
    return q;
}

}  // namespace mr::update
