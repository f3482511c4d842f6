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

namespace {

// fsync of the file's data; a file that cannot be opened is left to the rename to report.
bool flush_to_disk(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    const bool flushed = ::fsync(fd) == 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return flushed;
}

// The folder's new entry on the disk; the rename has happened either way, so a failure here is
// not reported.
void flush_folder_of(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!flush_to_disk(from) || std::rename(from.c_str(), to.c_str()) != 0) return false;
    flush_folder_of(to);
    return true;
}

bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error) {
    error.clear();
    if (replace_file(from, to)) return true;
    error = std::generic_category().message(errno);
    return false;
}

bool move_new_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    // link() fails when the target exists, as the Windows move does.
    if (!flush_to_disk(from) || ::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    flush_folder_of(to);
    return true;
}

}  // namespace mr

#endif
