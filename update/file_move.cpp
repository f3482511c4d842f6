// The one move that the stage writer needs, on both targets: onto a name that must not exist yet,
// with the data on disk when the call returns. Kept here rather than under win/ so that the
// archive reader links into the portable test programs of both targets.
#include "update/file_move.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include "update/rules.hpp"
#endif

namespace mr::update {

#if defined(_WIN32)

bool move_new_file(const std::wstring& from, const std::wstring& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

#else

bool move_new_file(const std::wstring& from, const std::wstring& to) {
    const std::string source = to_fs_path(from).string();
    const std::string target = to_fs_path(to).string();
    const int fd = ::open(source.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    // link() fails when the target exists, as the Windows move does.
    if (::link(source.c_str(), target.c_str()) != 0) return false;
    ::unlink(source.c_str());
    return true;
}

#endif

}  // namespace mr::update
