#pragma once
// The update client's network and disk steps on Windows: the HTTP exchange over WinHTTP, the
// release query, downloads, and the temporary update folder with its verified stage.

#include "update/http.hpp"
#include "update/releases.hpp"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

namespace mr::update {

// One exchange over WinHTTP (synchronous; time-outs 10 s resolve, 10 s connect, 15 s send, 30 s
// receive; WinHTTP follows no redirect itself).
std::unique_ptr<HttpExchange> make_winhttp_exchange();

HttpResult http_get(std::string_view url, bool api, std::uint64_t cap);

// Streams the answer into a new file (an existing file is an error and stays untouched). The file
// exists afterwards only on success. An answer longer than `download_byte_bound` of
// `expected_size` and `max_bytes` (0 for none) stops with "the answer is too large".
HttpResult download_file(std::string_view url, const std::wstring& path, std::uint64_t expected_size,
                         const DownloadProgress& progress, const std::atomic<bool>* cancel,
                         std::uint64_t max_bytes = 0);

// `release_api_base` with the process's MR_UPDATE_API.
std::string release_api_base();

// The release list of this build's repository (`MR_UPDATE_API` may point it at a loopback
// server) and the choice for the channel.
ReleaseQuery query_releases(std::int32_t channel);

// A new folder in the user's temporary folder; empty after 16 failed attempts.
std::wstring make_update_temp_folder(std::string_view version);

// Downloads SHA256SUMS.txt and the archive into a new temporary folder, verifies both and unpacks
// the archive into its "stage" folder. On failure `error` says why, `temp_folder` is empty and the
// folder is gone.
bool download_and_stage(const ReleaseInfo& release, std::wstring& temp_folder, std::wstring& stage_folder,
                        std::string& error, const DownloadProgress& progress,
                        const std::atomic<bool>* cancel);

}  // namespace mr::update
