// The disc check's Windows side: image signature, SHA-256, and reporting to the window.
#include "launcher/win/disc_image_win.hpp"

#include "launcher/launcher_state.hpp"
#include "launcher/paths.hpp"
#include "launcher/win/launcher_window.hpp"
#include "update/win/sha256_win.hpp"

#include <windows.h>

namespace mr {

// Supplies the signature, hasher and callbacks that the disc check takes through DiscCheckSetup,
// and carries its outcome to the launcher window. start_disc_check sets the shared state on the
// window thread and hands the path to a worker, which runs check_disc_image. From there, status,
// progress and result reach the window as posted messages. The verdict and the last status text
// are also stored, so a run without a window can read them afterwards.
std::wstring image_signature(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return {};
    // The cast to 64 bits comes before the shift, since shifting a 32-bit value by 32 is
    // undefined. A high half of 1 and a low half of 5 give 4294967301 bytes.
    const std::uint64_t size = (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    const std::uint64_t time =
        (std::uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    return format_image_signature(path, size, time);
}

std::unique_ptr<ContentHasher> make_sha256_hasher() { return std::make_unique<Sha256Hasher>(); }

void post_status(const std::wstring& text, int kind) {
    set_last_status_text(text);
    if (HWND window = static_cast<HWND>(main_window.load())) {
        // PostMessageW returns before the message is handled, so the text travels as a heap copy
        // that outlives this call. Only a failed post leaves the copy to be freed here.
        wchar_t* copy = make_status_message_text(text);
        if (!PostMessageW(window, WM_STATUS_TEXT, static_cast<WPARAM>(kind),
                          reinterpret_cast<LPARAM>(copy))) {
            delete[] copy;
        }
    }
}

void report_disc_result(bool verified, const std::wstring& text) {
    post_status(text, verified ? kStatusOk : kStatusError);
    // Stored before WM_DISC_CHECKED is posted, so a handler that reads it finds this check's
    // outcome.
    disc_verified = verified;
    if (HWND window = static_cast<HWND>(main_window.load())) {
        PostMessageW(window, WM_DISC_CHECKED, verified ? 1 : 0, 0);
    }
}

void check_disc_image(const std::wstring& image_path) {
    DiscCheckSetup setup;
    setup.game_data_folder = to_fs_path(game_data_folder());
    setup.make_hasher = make_sha256_hasher;
    setup.signature = [](const std::filesystem::path& p) { return image_signature(from_fs_path(p)); };
    setup.status = post_status;
    setup.stop_requested = launcher_stopping;
    setup.progress = [](unsigned permille) {
        if (HWND window = static_cast<HWND>(main_window.load())) {
            PostMessageW(window, WM_DISC_PROGRESS, permille, 0);
        }
    };
    const DiscCheckResult result = check_disc_image(to_fs_path(image_path), setup);
    if (result.stopped) return;  // the launcher is closing: nothing to report to
    report_disc_result(result.verified, result.text);
}

void start_disc_check(const std::wstring& image_path) {
    // Test and set are two separate steps, which is enough only while a single thread, the
    // window's, starts work.
    if (launcher_busy.load()) return;
    launcher_busy = true;
    // Cleared before the worker starts: play_game refuses until this check succeeds, even if an
    // earlier image had passed.
    disc_verified = false;
    update_buttons();
    show_disc_progress(true);
    set_status_text(L"Checking the disc image...", kStatusNormal);
    start_launcher_worker([path = image_path] { check_disc_image(path); });
}

}  // namespace mr
