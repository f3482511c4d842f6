#include "common/file_replace.hpp"

#include <cerrno>
#include <fstream>
#include <system_error>

namespace mr {

std::filesystem::path replacing_temp_path(const std::filesystem::path& path) {
    auto temp = path;
    temp += ".tmp";
    return temp;
}

bool write_file_replacing(const std::filesystem::path& path, std::string_view bytes, std::string& error) {
    error.clear();
    const auto temp = replacing_temp_path(path);
    bool written = false;
    {
        errno = 0;
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (out) {
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            out.close();
            // A short write must not replace a good file with a truncated one.
            written = !out.fail();
        }
        if (!written) error = std::generic_category().message(errno != 0 ? errno : EIO);
    }
    std::error_code ec;
    if (written) {
        // A folder in the way is not replaced: renaming a file over a directory must fail.
        if (std::filesystem::is_directory(path, ec)) {
            error = std::generic_category().message(EISDIR);
            written = false;
        } else {
            written = replace_file(temp, path, error);
        }
    }
    if (!written) std::filesystem::remove(temp, ec);
    return written;
}

bool write_file_replacing(const std::filesystem::path& path, std::string_view bytes) {
    std::string error;
    return write_file_replacing(path, bytes, error);
}

}  // namespace mr
