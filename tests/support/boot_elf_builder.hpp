#pragma once
// Builds boot executables ("SLUS_907.41") for tests: a little-endian 32-bit ELF with PT_LOAD
// segments and, unless bare, the disc archive's complete file table at its fixed place, every row
// valid, so that a folder with this file and a "CDA.PAK" makes a BootImage.
//
// Layout of a complete executable: ELF header and program headers at the start; the file table at
// 0x15ECF8 (2,839 rows); the names from 0x167214 on, each at EE address (file offset - 0x1000 +
// 0x100000); then the payloads of added segments. The first segment maps file offset 0x1000 up to
// the end of the names to EE 0x100000, as the game's own executable does.

#include "tests/support/le_bytes.hpp"
#include "tests/support/temp_dir.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mr::test {

struct ElfProgramHeader {
    std::uint32_t type = 1;  // PT_LOAD
    std::uint32_t offset = 0;
    std::uint32_t address = 0;
    std::uint32_t file_size = 0;
    std::uint32_t mem_size = 0;
};

class BootElfBuilder {
public:
    static constexpr const char* kFillerName = "FILLER";  // name of the table rows not set (offset 0, size 0)
    static constexpr std::uint32_t kRowCount = 2839;

    // A complete executable: the table of filler rows and the segment that maps the executable.
    BootElfBuilder();
    // Only the ELF header and the program headers added below (no file table, no first segment).
    static BootElfBuilder bare();

    // Table rows. add_file fills the rows from row 0 on, one per call.
    BootElfBuilder& add_file(const std::string& name, std::uint32_t offset, std::uint32_t size);
    BootElfBuilder& set_row(std::uint32_t row, const std::string& name, std::uint32_t offset,
                            std::uint32_t size);
    // A row whose name pointer is the raw EE address given (for damaged tables).
    BootElfBuilder& set_row_name_address(std::uint32_t row, std::uint32_t name_address);

    // A PT_LOAD segment with these bytes at the EE address, zero-filled up to mem_size (at least the
    // bytes' size); its bytes are stored after everything else in the file.
    BootElfBuilder& add_load(std::uint32_t address, std::vector<std::uint8_t> bytes,
                             std::uint32_t mem_size = 0);
    // A program header exactly as given (any type, offsets as given).
    BootElfBuilder& add_header(const ElfProgramHeader& header);

    // Raw edits applied to the finished file, in call order: bytes written at a file offset (the
    // file grows when needed), and a cut to a given size.
    BootElfBuilder& patch(std::size_t offset, const std::vector<std::uint8_t>& bytes);
    BootElfBuilder& truncate(std::size_t size);

    // Where the program header table starts in the built file (52, right after the ELF header).
    static constexpr std::uint32_t kProgramHeaderOffset = 52;
    std::size_t program_header_count() const;

    std::vector<std::uint8_t> build() const;
    std::filesystem::path write(const TempDir& dir, const std::filesystem::path& rel = "SLUS_907.41") const;

private:
    struct Row {
        std::string name;
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
        bool raw_address = false;
        std::uint32_t name_address = 0;
    };
    struct Segment {
        bool raw = false;
        ElfProgramHeader header;          // used as is when raw
        std::vector<std::uint8_t> bytes;  // payload of an added PT_LOAD
    };
    struct Edit {
        bool cut = false;
        std::size_t offset = 0;
        std::vector<std::uint8_t> bytes;
    };

    bool table_ = true;
    std::uint32_t next_row_ = 0;
    std::vector<Row> rows_;
    std::vector<Segment> segments_;
    std::vector<Edit> edits_;
};

// Little-endian helpers for building test files.

}  // namespace mr::test
