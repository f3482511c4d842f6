// The renames of common/file_replace.hpp on the native (Linux) build, where the portable tests
// run. The Windows build uses common/win/file_move_win.cpp instead.
#if !defined(_WIN32)

#include "common/file_replace.hpp"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace mr {

bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error) {
    error.clear();
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    error = std::generic_category().message(errno);
    return false;
}

bool copy_file_over(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error) {
    error.clear();
    std::error_code ec;
    if (std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec)) return true;
    error = ec ? ec.message() : std::generic_category().message(EIO);
    return false;
}

bool move_new_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    const int fd = ::open(from.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    // link() fails when the target exists, as the Windows move does.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

}  // namespace mr

#endif
