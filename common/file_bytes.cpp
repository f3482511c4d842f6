/*
 * Reads a whole file, or a bounded piece of one, into the caller's vector and reports the outcome
 * as a FileRead. Both functions empty the vector first, turn folders away, and learn the length by
 * seeking to the end before they size the buffer. A read that comes up short empties the vector
 * again, so partial data is not handed out.
 */
#include "common/file_bytes.hpp"

#include <fstream>
#include <system_error>

namespace mr {

FileRead read_whole_file(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                         std::uint64_t limit) {
    bytes.clear();
    // A folder is no file to read, though a stream opens one on some systems.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return FileRead::cannot_open;
    std::ifstream in(path, std::ios::binary);
    if (!in) return FileRead::cannot_open;
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    in.seekg(0, std::ios::beg);
    // tellg gives -1 on failure, so the sign is tested before the cast to unsigned.
    if (length < 0 || !in) return FileRead::cannot_read;
    // Checked before the resize, so an oversized file costs no allocation; a length equal to the
    // limit passes.
    if (static_cast<std::uint64_t>(length) > limit) return FileRead::too_large;
    bytes.resize(static_cast<std::size_t>(length));
    if (length > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), length)) {
        bytes.clear();
        return FileRead::cannot_read;
    }
    return FileRead::ok;
}

FileRead read_file_part(const std::filesystem::path& path, std::uint64_t offset, std::size_t max_bytes,
                        std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return FileRead::cannot_open;
    std::ifstream in(path, std::ios::binary);
    if (!in) return FileRead::cannot_open;
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    if (length < 0 || !in) return FileRead::cannot_read;
    // Leaving here also keeps the subtraction below from wrapping.
    if (offset >= static_cast<std::uint64_t>(length)) return FileRead::ok;
    const std::uint64_t available = static_cast<std::uint64_t>(length) - offset;
    // With length 100, offset 90 and max_bytes 64, available and count are both 10; at offset 0
    // count is 64.
    const std::size_t count = available < max_bytes ? static_cast<std::size_t>(available) : max_bytes;
    in.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
    bytes.resize(count);
    if (count > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count))) {
        bytes.clear();
        return FileRead::cannot_read;
    }
    return FileRead::ok;
}

}  // namespace mr
