// The release list the update check reads from the release API.
//
// Input: the list's JSON text.
//
// What must hold: a refusal says why; an accepted list holds only releases whose archive and
// checksum indexes are -1 or name one of their own assets, whose asset digests hold no upper-case
// letter (they are kept as listed, lower-cased, and a damaged one simply never matches a download);
// and the release chosen on either channel is -1 or
// an index into the list naming a valid, not drafted release that has an archive.
//
// Reached (mr::fuzz::reached, the corpus test's probe): a list read with a release.
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_check.hpp"
#include "update/releases.hpp"

namespace {

bool lower_cased(const std::string& digest) {
    for (const char c : digest)
        if (c >= 'A' && c <= 'Z') return false;
    return true;
}

bool index_inside(std::int32_t index, std::size_t count) {
    return index == -1 || (index >= 0 && static_cast<std::size_t>(index) < count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<mr::update::ReleaseInfo> releases;
    std::string error;
    if (!mr::update::parse_release_list(text, releases, error)) {
        FUZZ_CHECK(!error.empty(), "a refused list without a reason");
        return 0;
    }
    for (const mr::update::ReleaseInfo& r : releases) {
        FUZZ_CHECK(index_inside(r.archive_index, r.assets.size()),
                   "archive index " + std::to_string(r.archive_index));
        FUZZ_CHECK(index_inside(r.sums_index, r.assets.size()),
                   "checksum index " + std::to_string(r.sums_index));
        for (const mr::update::ReleaseAsset& a : r.assets) FUZZ_CHECK(lower_cased(a.digest), a.digest);
    }
    if (!releases.empty()) mr::fuzz::reached();
    for (const std::int32_t channel : {mr::update::kStableChannel, mr::update::kPreviewChannel}) {
        const std::int32_t chosen = mr::update::choose_release(releases, channel);
        FUZZ_CHECK(index_inside(chosen, releases.size()), "chosen " + std::to_string(chosen));
        if (chosen < 0) continue;
        const mr::update::ReleaseInfo& r = releases[static_cast<std::size_t>(chosen)];
        FUZZ_CHECK(r.version.valid, "chose a release without a valid version: " + r.tag);
        FUZZ_CHECK(!r.draft, "chose a draft: " + r.tag);
        FUZZ_CHECK(r.archive_index >= 0, "chose a release without an archive: " + r.tag);
        if (channel == mr::update::kStableChannel)
            FUZZ_CHECK(!r.prerelease, "stable chose a preview: " + r.tag);
    }
    return 0;
}
