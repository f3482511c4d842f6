// An environment variable of this process set (or removed, for a null value) for a test's scope and
// put back as it was afterwards. Programs the test starts inherit it.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace mr::test {

class ScopedEnv {
public:
    ScopedEnv(const wchar_t* name, const wchar_t* value) : name_(name) {
        const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
        if (n != 0) {
            std::wstring old(n, L'\0');
            old.resize(GetEnvironmentVariableW(name, old.data(), n));
            old_ = std::move(old);
        }
        SetEnvironmentVariableW(name, value);
    }
    ~ScopedEnv() { SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::wstring name_;
    std::optional<std::wstring> old_;
};

// MR_UPDATE_API naming a test server on the loopback host: the update client of a development
// build (whose release repository GitHub could not hold) is installed. Nothing listens there; the
// tests that use it serve the workers with stand-ins.
inline constexpr const wchar_t* kTestUpdateApi = L"http://127.0.0.1:9";

}  // namespace mr::test
