/*
 * Gives each test its own folder: the constructor picks a name nobody else has, write() fills the
 * folder, and the destructor deletes it. The two readers are free functions that take any path, so
 * they also serve files outside a TempDir.
 */
#include "tests/support/temp_dir.hpp"

#include "common/file_bytes.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

namespace mr::test {

namespace {
// Sets names apart within one process even if the random number and the clock agree; atomic, so
// that tests on several threads may share it.
std::atomic<unsigned> g_counter{0};
}

TempDir::TempDir(std::string_view tag) {
    namespace fs = std::filesystem;
    const auto base = fs::temp_directory_path();
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        auto name = std::string("mr_") + std::string(tag) + "_" + std::to_string(rd()) + "_" +
                    std::to_string(stamp % 100000) + "_" + std::to_string(g_counter++);
        std::error_code ec;
        // create_directory returns true only when it made the folder itself. An existing name or
        // an error gives false and leads to another try with a new name, up to 100.
        if (fs::create_directory(base / name, ec)) {
            path_ = base / name;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a file system error, such as a file still open on Windows,
    // from throwing out of the destructor; the folder may then stay behind.
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::filesystem::path& rel, std::string_view bytes) const {
    // `rel` must be a relative path: joining an absolute one would replace path_ and write outside
    // the folder.
    const auto full = path_ / rel;
    std::filesystem::create_directories(full.parent_path());
    // Binary mode keeps line feeds as given on Windows. A failed open also leaves the stream
    // failed, so the check below catches it.
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write test file " + full.string());
    return full;
}

std::filesystem::path TempDir::write(const std::filesystem::path& rel,
                                     const std::vector<unsigned char>& bytes) const {
    return write(rel, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string read_file_bytes(const std::filesystem::path& path) {
    std::vector<std::uint8_t> bytes;
    read_whole_file(path, bytes);
    return std::string(bytes.begin(), bytes.end());
}

std::string read_text_file(const std::filesystem::path& path) {
    std::string text = read_file_bytes(path);
    // Drops every carriage return, even one without a line feed after it: "a\r\nb\rc" becomes
    // "a\nbc".
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

}  // namespace mr::test
