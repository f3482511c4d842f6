#pragma once
// Builds small ISO 9660 disc images for the launcher's disc-check tests, in the three sector
// layouts that the launcher reads: 2,048-byte sectors, and 2,352-byte raw sectors with the user
// data at 16 (Mode 1) or 24 (Mode 2 Form 1). Only what the check reads is written: the primary
// volume descriptor at logical sector 16, a terminator, one root directory and the files' data.

#include <cstdint>
#include <string>
#include <vector>

namespace mr::test {

struct IsoFile {
    std::string name;  // as recorded on the disc, e.g. "SLUS_907.41;1"
    std::vector<unsigned char> data;
};

struct IsoSpec {
    std::string volume = "MORVEX_RIDGE";
    std::vector<IsoFile> files;
    std::uint32_t sector_size = 2048;  // 2,048 or 2,352
    std::uint32_t data_offset = 0;     // 0, 16 or 24
};

struct IsoImage {
    struct Placed {
        std::string name;
        std::uint32_t sector;
        std::uint32_t size;
    };
    std::vector<unsigned char> bytes;
    std::uint32_t sector_size = 2048;
    std::uint32_t data_offset = 0;
    std::uint32_t root_sector = 0;
    std::uint32_t root_size = 0;
    std::vector<Placed> files;  // in the order the files were given

    // File offset of byte `byte` of logical sector `sector`.
    std::uint64_t offset_of(std::uint32_t sector, std::uint32_t byte) const {
        return std::uint64_t(sector) * sector_size + data_offset + byte;
    }
    // File offset of byte `byte` of the named file's content.
    std::uint64_t file_byte_offset(const std::string& name, std::uint32_t byte) const;
    // File offset of the root directory record that names `name`.
    std::uint64_t root_record_offset(const std::string& name) const;
};

IsoImage build_iso_image(const IsoSpec& spec);

}  // namespace mr::test
