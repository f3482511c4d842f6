#include "launcher/launcher_state.hpp"

#include "launcher/launcher_hooks.hpp"

#include <algorithm>
#include <mutex>

namespace mr {

std::atomic<void*> main_window{nullptr};
std::atomic<bool> launcher_busy{false};
std::atomic<bool> disc_verified{false};
std::atomic<bool> disc_progress_visible{false};
std::atomic<int> launcher_volume{100};
std::atomic<bool> update_done_requested{false};

namespace {
std::mutex g_status_mutex;
std::wstring g_last_status_text;
}  // namespace

void set_last_status_text(std::wstring text) {
    std::lock_guard<std::mutex> lock(g_status_mutex);
    g_last_status_text = std::move(text);
}

std::wstring last_status_text() {
    std::lock_guard<std::mutex> lock(g_status_mutex);
    return g_last_status_text;
}

wchar_t* make_status_message_text(const std::wstring& text) {
    auto* copy = new wchar_t[text.size() + 1];
    std::copy(text.begin(), text.end(), copy);
    copy[text.size()] = L'\0';
    return copy;
}

}  // namespace mr
namespace mr {

LauncherHooks& launcher_hooks() {
    static LauncherHooks hooks;
    return hooks;
}

}  // namespace mr
