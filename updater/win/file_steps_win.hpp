#pragma once
// The file steps of the install step on Windows (updater/win/file_steps_win.cpp).

#include "updater/apply_update.hpp"

namespace mr::updater {

// CopyFileW, MoveFileExW (replacing, written through), DeleteFileW, file_sha256 and GetLastError.
class Win32FileSteps final : public FileSteps {
public:
    bool copy(const std::wstring& from, const std::wstring& to, bool fail_if_exists) override;
    bool replace(const std::wstring& from, const std::wstring& to) override;
    bool remove(const std::wstring& path) override;
    std::string digest(const std::wstring& path) override;
    std::uint32_t last_error() override;
};

}  // namespace mr::updater
