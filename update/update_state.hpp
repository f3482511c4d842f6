#pragma once
// The launcher's one update state: what the update row shows and what the update buttons do. The
// state changes here are plain functions on the record; callers hold `update_mutex` around them
// (update/update_client.hpp).
//
// States: 0 checks off, 1 checking, 2 up to date, 3 a newer release on offer, 4 downloading,
// 5 downloaded and staged, 6 download (or the last update) failed, 7 check failed.

#include "update/releases.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mr::update {

enum : std::int32_t {
    kChecksOff = 0,
    kChecking = 1,
    kUpToDate = 2,
    kAvailable = 3,
    kDownloading = 4,
    kDownloaded = 5,
    kDownloadFailed = 6,
    kCheckFailed = 7,
};

struct UpdateState {
    std::int32_t state = kChecksOff;
    ReleaseInfo release;
    std::string message;
    bool install_after = false;
    std::wstring temp_folder;
    std::wstring stage_folder;
    std::uint64_t bytes_done = 0;
    std::uint64_t bytes_total = 0;
    std::chrono::steady_clock::time_point download_started{};
    // The state when the running check started, and the channel `release` was found on (-1 for
    // none): a check that finds nothing higher on the same channel keeps an offer or a download.
    std::int32_t state_before_check = kChecksOff;
    std::int32_t release_channel = -1;
};

struct UpdateSettings {
    bool check_at_start = true;
    bool auto_download = false;
    bool notify = true;
    std::int32_t channel = kStableChannel;
};

// The settings from the values of update_check, update_auto_download, update_notify and
// update_channel (empty when a key is missing).
UpdateSettings update_settings_from_values(std::string_view check, std::string_view auto_download,
                                           std::string_view notify, std::string_view channel,
                                           const ReleaseVersion& installed);

// A check starts (state 1).
void begin_check(UpdateState& s);
// A check ended with `query`, made on `channel`.
void finish_check(UpdateState& s, const ReleaseQuery& query, std::int32_t channel);
// A download starts (state 4); returns the release to download.
ReleaseInfo begin_download(UpdateState& s, bool install_after, std::chrono::steady_clock::time_point now);
// A download ended: on success the folders are kept (state 5); "canceled" keeps the offer (3);
// any other error gives state 6.
void finish_download(UpdateState& s, bool ok, const std::string& error, const std::wstring& temp_folder,
                     const std::wstring& stage_folder);
// The worker thread of a check or a download could not be started.
void worker_not_started(UpdateState& s, bool download);
// Progress of the running download.
void record_progress(UpdateState& s, std::uint64_t done, std::uint64_t total);
// The launcher restarted by the updater: the lines of update_result.txt.
void apply_update_result(UpdateState& s, const std::vector<std::string>& lines);

// What the update row shows.
struct UpdateRowView {
    std::string text;     // UTF-8, lines split by CR LF
    std::string caption;  // "&&" shows as one "&"
    bool enabled = true;
    bool show_progress = false;
    int progress = 0;  // 0..1000
};
UpdateRowView update_row_view(const UpdateState& s, bool worker_running,
                              std::chrono::steady_clock::time_point now);

// Text colour of the row: 0 grey, 1 green, 2 red, 3 blue.
int update_row_colour(std::int32_t state, bool notify);

}  // namespace mr::update

namespace mr::update {

// The page the Release notes button opens: the offered release's page when it lies below the
// repository's page (exact prefix) and holds no blank, quote, '<', '>', CR or LF; otherwise the
// repository's releases page.
std::string release_notes_address(std::string_view html_url, std::string_view repository_page);

}  // namespace mr::update
