// A watcher of the first message box that this process shows under a given caption: a thread that
// waits for it (up to ten seconds), records its text and presses OK, so that a test can call code
// that shows a box and read what it said.
#pragma once

#include <windows.h>

#include <atomic>
#include <iterator>
#include <string>
#include <thread>

namespace mr::test {

class MessageBoxWatcher {
public:
    explicit MessageBoxWatcher(std::wstring caption)
        : caption_(std::move(caption)), thread_([this] {
              for (int i = 0; i < 1000 && !stop_; ++i) {
                  HWND box = FindWindowW(L"#32770", caption_.c_str());
                  if (box != nullptr) {
                      wchar_t buf[2048] = {};
                      GetDlgItemTextW(box, 0xFFFF, buf, static_cast<int>(std::size(buf)));
                      text_ = buf;
                      PostMessageW(box, WM_COMMAND, IDOK, 0);
                      break;
                  }
                  Sleep(10);
              }
              done_ = true;
          }) {}
    ~MessageBoxWatcher() {
        stop_ = true;
        thread_.join();
    }
    bool done() const { return done_; }
    // Once done; empty when no box was seen.
    const std::wstring& text() const { return text_; }

private:
    std::wstring caption_;
    std::atomic<bool> stop_{false}, done_{false};
    std::wstring text_;
    std::thread thread_;
};

}  // namespace mr::test
