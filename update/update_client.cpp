/*
 * Runs the release check and the download on detached threads and keeps their shared state. A
 * start function claims the running flag, moves the state on under the mutex and spawns the
 * worker; the worker calls its service without the lock, records the outcome under it, frees the
 * flag and posts a notice. When no thread starts, the start function records that and frees the
 * flag itself. The services are read without a lock, so they must be set before a worker runs.
 */
#include "update/update_client.hpp"

#include <system_error>
#include <thread>

namespace mr::update {

namespace {

struct UpdateShared {
    std::mutex mutex;
    UpdateState state;
    std::atomic<bool> worker_running{false};
    std::atomic<bool> cancel_download{false};
    UpdateServices services;
};

// Made on first use and never destroyed: detached workers may still use it while the process ends.
UpdateShared& shared() {
    static UpdateShared* const instance = new UpdateShared;
    return *instance;
}

void post(UpdateNotice notice) {
    if (shared().services.post) shared().services.post(notice);
}

void refresh() {
    if (shared().services.refresh) shared().services.refresh();
}

bool spawn(std::function<void()> body) {
    const auto& s = shared().services.spawn;
    return s ? s(std::move(body)) : spawn_detached(std::move(body));
}

}  // namespace

std::mutex& update_mutex() { return shared().mutex; }
UpdateState& update_state() { return shared().state; }
std::atomic<bool>& worker_running() { return shared().worker_running; }
std::atomic<bool>& cancel_download() { return shared().cancel_download; }

void set_update_services(UpdateServices services) { shared().services = std::move(services); }

bool spawn_detached(std::function<void()> body) {
    try {
        // Detached in the same statement, since destroying a thread object that is still joinable
        // ends the process.
        std::thread(std::move(body)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void start_update_check(std::int32_t channel) {
    // exchange returns the old value, so of two callers at once just one sees false and goes on.
    if (worker_running().exchange(true)) return;
    {
        std::lock_guard<std::mutex> lock(update_mutex());
        begin_check(update_state());
    }
    // Called after the lock is released: the mutex is not recursive, and a refresh that locks it
    // to read the state would otherwise hang.
    refresh();
    if (!spawn([channel] { update_check_worker(channel); })) {
        {
            std::lock_guard<std::mutex> lock(update_mutex());
            worker_not_started(update_state(), false);
        }
        // No worker exists to free the flag here; left set, it would turn away later checks and
        // downloads.
        worker_running().store(false);
        refresh();
    }
}

void start_download(bool install_after) {
    if (worker_running().exchange(true)) return;
    ReleaseInfo release;
    {
        std::lock_guard<std::mutex> lock(update_mutex());
        release = begin_download(update_state(), install_after, std::chrono::steady_clock::now());
    }
    // Cleared before the thread starts; done later, it could wipe out a cancel meant for this
    // download.
    cancel_download().store(false);
    refresh();
    if (!spawn([release] { download_worker(release); })) {
        {
            std::lock_guard<std::mutex> lock(update_mutex());
            worker_not_started(update_state(), true);
        }
        worker_running().store(false);
        refresh();
    }
}

void update_check_worker(std::int32_t channel) {
    ReleaseQuery query;
    if (shared().services.query) {
        query = shared().services.query(channel);
    } else {
        query.error = "GitHub did not answer";
    }
    {
        std::lock_guard<std::mutex> lock(update_mutex());
        finish_check(update_state(), query, channel);
    }
    // Freed after the result is stored, so that a new worker cannot change the state first, and
    // before the notice, so that its receiver can start the next one.
    worker_running().store(false);
    post(UpdateNotice::state);
}

void download_worker(const ReleaseInfo& release) {
    std::wstring temp, stage;
    std::string error;
    bool ok = false;
    if (shared().services.download) {
        ok = shared().services.download(release, temp, stage, error, download_progress, &cancel_download());
    } else {
        error = "the download failed";
    }
    {
        std::lock_guard<std::mutex> lock(update_mutex());
        finish_download(update_state(), ok, error, temp, stage);
    }
    worker_running().store(false);
    post(UpdateNotice::state);
}

void download_progress(std::uint64_t done, std::uint64_t total) {
    {
        std::lock_guard<std::mutex> lock(update_mutex());
        record_progress(update_state(), done, total);
    }
    post(UpdateNotice::progress);
}

}  // namespace mr::update
