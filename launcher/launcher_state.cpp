/*
 * Holds the state that the launcher's threads share and runs its background workers. Flags and
 * numbers are atomics, the texts sit behind one mutex, and the hooks live in a single static
 * object. A worker is started through start_launcher_worker and is expected to poll
 * launcher_stopping, since stop_launcher_workers only raises that flag and then waits for each
 * thread to end.
 */
#include "launcher/launcher_state.hpp"

#include "launcher/launcher_hooks.hpp"

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace mr {

std::atomic<void*> main_window{nullptr};
std::atomic<bool> launcher_busy{false};
std::atomic<bool> disc_verified{false};
std::atomic<bool> disc_progress_visible{false};
std::atomic<int> launcher_volume{100};
std::atomic<bool> update_done_requested{false};

namespace {
// Guards both texts below. The getters return copies made under the lock, so no caller keeps a
// reference that another thread could change.
std::mutex g_status_mutex;
std::wstring g_last_status_text;
std::wstring g_finished_update_stage;

struct Worker {
    std::thread thread;
    // Shared by the list and the thread, so the flag lives as long as either needs it.
    std::shared_ptr<std::atomic<bool>> done;
};

// Declared after the state the workers use, so that it goes first at exit; its destructor is the
// last resort for an exit path that did not stop the workers itself.
class Workers {
public:
    ~Workers() { stop(); }

    // The body must not let an exception escape, as that would terminate the process.
    void start(std::function<void()> body) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Threads that have finished are joined here, so the list stays short.
        for (auto it = list_.begin(); it != list_.end();) {
            // Only threads whose body has returned are joined, so starting a worker does not wait
            // for one still at work.
            if (it->done->load()) {
                it->thread.join();
                it = list_.erase(it);
            } else {
                ++it;
            }
        }
        auto done = std::make_shared<std::atomic<bool>>(false);
        list_.push_back({std::thread([body = std::move(body), done] {
                             body();
                             done->store(true);
                         }),
                         done});
    }

    // Not to be called from a worker, which would then join itself. A second call, such as the
    // destructor's, finds an empty list. The flag is not cleared again, so a worker started later
    // sees it set from the beginning.
    void stop() {
        stopping_.store(true);
        std::vector<Worker> list;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The list is taken out under the lock but joined outside it, so a worker that calls
            // start meanwhile cannot deadlock with this wait.
            list.swap(list_);
        }
        for (auto& w : list) w.thread.join();
    }

    bool stopping() const { return stopping_.load(); }

private:
    std::mutex mutex_;
    std::vector<Worker> list_;
    std::atomic<bool> stopping_{false};
};

Workers g_workers;
}  // namespace

void start_launcher_worker(std::function<void()> body) { g_workers.start(std::move(body)); }
bool launcher_stopping() { return g_workers.stopping(); }
void stop_launcher_workers() { g_workers.stop(); }

void set_finished_update_stage(std::wstring stage) {
    std::lock_guard<std::mutex> lock(g_status_mutex);
    g_finished_update_stage = std::move(stage);
}

std::wstring finished_update_stage() {
    std::lock_guard<std::mutex> lock(g_status_mutex);
    return g_finished_update_stage;
}

void set_last_status_text(std::wstring text) {
    std::lock_guard<std::mutex> lock(g_status_mutex);
    g_last_status_text = std::move(text);
}

std::wstring last_status_text() {
    std::lock_guard<std::mutex> lock(g_status_mutex);
    return g_last_status_text;
}

// The copy does not depend on `text` and can travel in a posted message; whoever receives it must
// free it with delete[].
wchar_t* make_status_message_text(const std::wstring& text) {
    auto* copy = new wchar_t[text.size() + 1];
    std::copy(text.begin(), text.end(), copy);
    copy[text.size()] = L'\0';
    return copy;
}

}  // namespace mr
namespace mr {

// Built on the first call, so it does not depend on the order in which globals are initialised.
// The reference is writable, and changes to the hooks are not locked.
LauncherHooks& launcher_hooks() {
    static LauncherHooks hooks;
    return hooks;
}

}  // namespace mr
