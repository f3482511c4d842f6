#pragma once
// One owner per Windows handle. `Owner` closes what it holds when it goes, on every path out of a
// function, and can be moved but not copied, so a handle is never closed twice or not at all.
// Kernel objects (files, pipes, processes, threads, mutexes, snapshots) and memory that the
// system allocated for the caller each get a name below; GDI objects and device contexts
// are in common/win/gdi.hpp, COM pointers in common/win/com_ptr.hpp.

#include <windows.h>

#include <utility>

namespace mr::win {

// `Traits` gives `value_type`, `empty()` (the value that owns nothing), `valid(v)` (false for every
// value that owns nothing: some kinds of handle have two) and `close(v)` (true on success).
template <typename Traits>
class Owner {
public:
    using value_type = typename Traits::value_type;

    Owner() noexcept = default;
    explicit Owner(value_type value) noexcept : value_(value) {}
    ~Owner() { reset(); }
    Owner(Owner&& other) noexcept : value_(other.release()) {}
    Owner& operator=(Owner&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;

    value_type get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return Traits::valid(value_); }

    // Closes what is held (if anything) and holds `value` instead.
    void reset(value_type value = Traits::empty()) noexcept {
        const value_type old = std::exchange(value_, value);
        if (Traits::valid(old)) Traits::close(old);
    }
    // Gives the value up without closing it.
    [[nodiscard]] value_type release() noexcept { return std::exchange(value_, Traits::empty()); }
    // Closes now and says whether closing succeeded (GetLastError tells why not); true when
    // nothing was held. For writes whose data is only safe once the handle closed.
    bool close() noexcept {
        const value_type old = release();
        return !Traits::valid(old) || Traits::close(old);
    }
    // For a function that hands out a new value through a pointer: closes what is held first.
    value_type* put() noexcept {
        reset();
        return &value_;
    }

private:
    value_type value_ = Traits::empty();
};

struct KernelHandleTraits {
    using value_type = HANDLE;
    static HANDLE empty() noexcept { return nullptr; }
    static bool valid(HANDLE h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static bool close(HANDLE h) noexcept { return CloseHandle(h) != 0; }
};

template <typename T>
struct LocalMemoryTraits {
    using value_type = T;
    static T empty() noexcept { return nullptr; }
    static bool valid(T p) noexcept { return p != nullptr; }
    static bool close(T p) noexcept { return LocalFree(reinterpret_cast<HLOCAL>(p)) == nullptr; }
};

// A kernel object handle (CreateFileW, CreatePipe, CreateProcessW's handles, OpenProcess,
// CreateMutexW, CreateToolhelp32Snapshot, ...): both null and INVALID_HANDLE_VALUE own nothing.
using Handle = Owner<KernelHandleTraits>;
// Memory the system allocated with LocalAlloc for the caller (CommandLineToArgvW,
// FormatMessageW with FORMAT_MESSAGE_ALLOCATE_BUFFER).
template <typename T>
using LocalMemory = Owner<LocalMemoryTraits<T>>;

}  // namespace mr::win
