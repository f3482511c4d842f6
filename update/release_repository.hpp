#pragma once
// The release repository is one build setting, MR_RELEASE_REPOSITORY ("owner/name"). It gives the
// release list's request path, the repository's web page and the issue tracker. A build without it
// checks for no updates and names no tracker.

#include <string_view>

namespace mr {

#if defined(MR_RELEASE_REPOSITORY)
inline constexpr std::string_view kReleaseRepository = MR_RELEASE_REPOSITORY;
inline constexpr std::string_view kRepositoryPage = "https://github.com/" MR_RELEASE_REPOSITORY "/";
inline constexpr std::string_view kIssueTrackerUrl = "https://github.com/" MR_RELEASE_REPOSITORY "/issues";
#else
inline constexpr std::string_view kReleaseRepository = "";
inline constexpr std::string_view kRepositoryPage = "";
inline constexpr std::string_view kIssueTrackerUrl = "";
#endif

// The release API's host.
inline constexpr std::string_view kReleaseApiBase = "https://api.github.com";

}  // namespace mr
