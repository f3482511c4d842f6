#pragma once
// The update workers: at most one check or download thread at a time, guarded by the atomic
// exchange on `worker_running`. Workers change the state only under `update_mutex` and tell the
// window by posting; they never touch it otherwise. Threads are detached, so the state, the mutex
// and the flags live until the process ends (never destroyed, so a worker still running while
// the process exits finds them intact).
//
// What the workers call (the release query, the download, posting to the window, starting a
// thread) comes in through `UpdateServices`, set once before the first worker starts.

#include "update/http.hpp"
#include "update/releases.hpp"
#include "update/update_state.hpp"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

namespace mr::update {

enum class UpdateNotice { state, progress };

struct UpdateServices {
    std::function<ReleaseQuery(std::int32_t channel)> query;
    std::function<bool(const ReleaseInfo& release, std::wstring& temp_folder, std::wstring& stage_folder,
                       std::string& error, const DownloadProgress& progress, const std::atomic<bool>* cancel)>
        download;
    // Posts to the window when it exists (any thread).
    std::function<void(UpdateNotice)> post;
    // Refreshes the update row (window thread, called by the start functions).
    std::function<void()> refresh;
    // Starts a detached thread; false when it could not be started.
    std::function<bool(std::function<void()>)> spawn;
};

std::mutex& update_mutex();
UpdateState& update_state();  // guarded by update_mutex
std::atomic<bool>& worker_running();
std::atomic<bool>& cancel_download();

void set_update_services(UpdateServices services);
// Starts a detached std::thread; false when the system refuses.
bool spawn_detached(std::function<void()> body);

// A check on the channel, unless a worker runs.
void start_update_check(std::int32_t channel);
// The download of the offered release, unless a worker runs.
void start_download(bool install_after);

// The thread bodies and the download's progress callback.
void update_check_worker(std::int32_t channel);
void download_worker(const ReleaseInfo& release);
void download_progress(std::uint64_t done, std::uint64_t total);

}  // namespace mr::update
