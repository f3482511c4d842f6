#pragma once
// The file steps of the install and its repair on Windows (update/win/file_steps_win.cpp).

#include "update/file_steps.hpp"

namespace mr::update {

// CopyFileW, MoveFileExW (replacing, written through), DeleteFileW, file_sha256,
// write_file_replacing and GetLastError.
class Win32FileSteps final : public FileSteps {
public:
    bool copy(const std::wstring& from, const std::wstring& to, bool fail_if_exists) override;
    bool replace(const std::wstring& from, const std::wstring& to) override;
    bool remove(const std::wstring& path) override;
    std::string digest(const std::wstring& path) override;
    bool write_text(const std::wstring& path, std::string_view bytes) override;
    std::uint32_t last_error() override;
};

}  // namespace mr::update
