#pragma once
// A temporary folder for one test: created empty, removed with everything in it at the end.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mr::test {

class TempDir {
public:
    // `tag` becomes part of the folder's name, to tell test folders apart when one is left behind.
    explicit TempDir(std::string_view tag = "test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& rel) const { return path_ / rel; }

    // Writes a file below the folder (creating its parent folders) and returns its path.
    std::filesystem::path write(const std::filesystem::path& rel, std::string_view bytes) const;
    std::filesystem::path write(const std::filesystem::path& rel,
                                const std::vector<unsigned char>& bytes) const;

private:
    std::filesystem::path path_;
};

// Whole content of a file as bytes (empty when it cannot be read).
std::string read_file_bytes(const std::filesystem::path& path);
// The content of a file written in text mode, with the carriage returns that Windows puts before
// each line feed dropped, so that one expected text serves both targets.
std::string read_text_file(const std::filesystem::path& path);

}  // namespace mr::test
