// The native build's move (the Windows build has its own in win/).
#if !defined(_WIN32)
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "update/file_move.hpp"
#include "update/rules.hpp"

namespace mr::update {

bool move_new_file(const std::wstring& from, const std::wstring& to) {
    const std::string source = to_fs_path(from).string();
    const std::string target = to_fs_path(to).string();
    // link() fails when the target exists, as the Windows move without replacing does.
    if (::link(source.c_str(), target.c_str()) != 0) return false;
    ::unlink(source.c_str());
    const int fd = ::open(target.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return true;
}

}  // namespace mr::update
#endif
