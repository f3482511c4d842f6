// The renames of common/file_replace.hpp on the native (Linux) build, where the portable tests
// run. The Windows build uses common/win/file_move_win.cpp instead.
#if !defined(_WIN32)

#include "common/file_replace.hpp"

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace mr {

bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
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
