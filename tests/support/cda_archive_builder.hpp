#pragma once
// Builds the disc archive "CDA.PAK" for tests, and the matching rows of the boot executable's file
// table, so a temporary folder becomes a data folder that a BootImage or a CdaArchive accepts.

#include "tests/support/boot_elf_builder.hpp"
#include "tests/support/temp_dir.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mr::test {

class CdaArchiveBuilder {
public:
    struct File {
        std::string name;
        std::uint32_t offset;
        std::uint32_t size;
    };

    // Appends a file's bytes to the archive (files are packed back to back).
    CdaArchiveBuilder& add(const std::string& name, const std::vector<std::uint8_t>& bytes);
    CdaArchiveBuilder& add(const std::string& name, std::string_view bytes);

    // The bytes of the first file added under `name`; std::out_of_range when there is none.
    std::vector<std::uint8_t> file_bytes(const std::string& name) const;
    // Overwrites the bytes of the first file added under `name` with as many others: a file
    // damaged on the disc keeps its place and size. std::out_of_range when there is no such file
    // or the sizes differ.
    CdaArchiveBuilder& overwrite(const std::string& name, const std::vector<std::uint8_t>& bytes);

    const std::vector<File>& files() const noexcept { return files_; }
    const std::vector<std::uint8_t>& bytes() const noexcept { return bytes_; }

    // Adds one table row per file, in the order added, with BootElfBuilder::add_file.
    void add_rows_to(BootElfBuilder& elf) const;
    std::filesystem::path write(const TempDir& dir, const std::filesystem::path& rel = "CDA.PAK") const;

private:
    std::vector<File> files_;
    std::vector<std::uint8_t> bytes_;
};

// Writes "SLUS_907.41" (the executable with the archive's rows added after any it has) and
// "CDA.PAK" into the folder `rel` of the temporary folder; returns that folder's path.
std::filesystem::path write_game_folder(const TempDir& dir, BootElfBuilder elf,
                                        const CdaArchiveBuilder& archive,
                                        const std::filesystem::path& rel = "disc");

}  // namespace mr::test
