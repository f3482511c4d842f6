/*
 * Moves a file, written through to disk; an existing target makes it fail.
 */
#include <windows.h>

#include "update/file_move.hpp"

namespace mr::update {

bool move_new_file(const std::wstring& from, const std::wstring& to) {
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace mr::update
