// A watcher of the first message box that this process shows under a given caption: a thread that
// looks for it until it appears or the test calls finish(), records its text and presses OK (or
// answers it as the test says), so that a test can call code that shows a box and read what it
// said. Other dialog boxes (a file dialog) are answered the same way. A box of another process with
// the same caption (a program another test started in the same Wine world, or one left from an
// earlier test) is neither read nor answered.
//
// The watcher sets itself no time limit: a box can take many seconds to appear on a loaded machine,
// and a box that appears after its watcher gave up would block the test for good. The test decides
// how long it waits: finish() once the call that would show the box has returned (the box, if any,
// has been answered by then), or its own bounded wait on done() while it pumps messages.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

namespace mr::test {

class MessageBoxWatcher {
public:
    // `answer` (on the watcher's thread) closes the box; without it, OK is pressed.
    explicit MessageBoxWatcher(std::wstring caption, std::function<void(HWND box)> answer = nullptr)
        : caption_(std::move(caption)), answer_(std::move(answer)), thread_([this] {
              while (!stop_) {
                  HWND box = own_box();
                  if (box != nullptr) {
                      wchar_t buf[2048] = {};
                      GetDlgItemTextW(box, 0xFFFF, buf, static_cast<int>(std::size(buf)));
                      text_ = buf;
                      if (answer_)
                          answer_(box);
                      else
                          PostMessageW(box, WM_COMMAND, IDOK, 0);
                      break;
                  }
                  Sleep(10);
              }
              done_ = true;
          }) {}
    ~MessageBoxWatcher() { finish(); }
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

    // True once a box was seen and answered.
    bool done() const { return done_; }
    // Stops looking and returns what the box said: empty when none was seen.
    const std::wstring& finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return text_;
    }

private:
    // The first top-level box of this process with the caption, or null.
    HWND own_box() const {
        for (HWND box = nullptr; (box = FindWindowExW(nullptr, box, L"#32770", caption_.c_str())) != nullptr;) {
            DWORD process = 0;
            GetWindowThreadProcessId(box, &process);
            if (process == GetCurrentProcessId()) return box;
        }
        return nullptr;
    }

    std::wstring caption_;
    std::function<void(HWND)> answer_;
    std::atomic<bool> stop_{false}, done_{false};
    std::wstring text_;
    std::thread thread_;
};

}  // namespace mr::test
