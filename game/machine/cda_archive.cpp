/*
 * Reads the archive's file table out of the executable, fetches files by name and places them in
 * the emulated heap. The constructor parses and checks the whole table, so later lookups need only
 * the parsed entries, while file contents are read from disk on demand. The loader stamps each
 * address it fills with the file's name and size and the block's header values. Later queries
 * compare that stamp with the heap as it is then, so a block that has been freed or reused is not
 * taken for the file.
 */
#include "game/machine/cda_archive.hpp"

#include "common/file_bytes.hpp"
#include "common/le_bytes.hpp"
#include "game/machine/boot_elf.hpp"
#include "game/machine/ee_ram.hpp"
#include "game/machine/game_file_error.hpp"
#include "game/machine/game_heap.hpp"
#include "game/machine/host_paths.hpp"

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace mr {

namespace {

constexpr std::uint32_t kNameBase = 0x100000;    // EE address of the executable's first loaded byte
constexpr std::uint32_t kNameFileBase = 0x1000;  // its file offset
constexpr std::uint8_t kArchiveFileTag = 3;

// The archive's errors name the disc file or the archive file that could not be read as expected.
[[noreturn]] void executable_error(const std::string& text) {
    throw GameFileError(text, kBootExecutableName);
}
[[noreturn]] void archive_error(const std::string& text) { throw GameFileError(text, kCdaArchiveName); }

bool allowed_name_char(std::uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
           c == '.' || c == '/' || c == '?' || c == '\\' || c == '_';
}

}  // namespace

CdaArchive::CdaArchive(std::filesystem::path executable, std::filesystem::path archive)
    : executable_path_(std::move(executable)), archive_path_(std::move(archive)) {
    // The error cases need no break, because executable_error does not return.
    switch (read_whole_file(executable_path_, executable_)) {
        case FileRead::ok:
            break;
        case FileRead::cannot_open:
            executable_error("could not open SLUS executable: " + path_text(executable_path_));
        case FileRead::cannot_read:
        case FileRead::too_large:
            executable_error("could not read SLUS executable");
    }
    // Checked before parse_table, whose file_size call would otherwise throw a filesystem error
    // that does not name the archive as a game file.
    if (!std::filesystem::exists(archive_path_))
        archive_error("could not open CDA.PAK: " + path_text(archive_path_));
    parse_table();
}

void CdaArchive::parse_table() {
    if (executable_.size() < kMinExecutableSize) executable_error("SLUS is too small for known CDA table");
    const std::uint64_t archive_size = std::filesystem::file_size(archive_path_);
    entries_.clear();
    entries_.reserve(kRowCount);
    for (std::uint32_t row = 0; row < kRowCount; ++row) {
        const std::size_t pos = kTableOffset + std::size_t{row} * kRowSize;
        CdaEntry entry;
        entry.offset = load_le32(executable_.data() + pos);
        entry.size = load_le32(executable_.data() + pos + 4);
        entry.name = name_at(load_le32(executable_.data() + pos + 8));
        // The sum is taken in 64 bits: in 32 bits, offset 0xFFFFFFF0 with size 0x20 would wrap to
        // 0x10 and pass.
        if (std::uint64_t{entry.offset} + entry.size > archive_size)
            archive_error("CDA entry outside archive: " + entry.name);
        entries_.push_back(std::move(entry));
    }
}

std::string CdaArchive::name_at(std::uint32_t address) const {
    if (address < kNameBase) executable_error("invalid SLUS virtual address");
    // Converts a load address to a file offset: 0x100010 becomes 0x1010. The test above keeps the
    // subtraction from going below zero.
    const std::uint64_t start = std::uint64_t{address} - kNameBase + kNameFileBase;
    if (start >= executable_.size()) executable_error("filename pointer outside SLUS");
    std::string name;
    for (std::uint64_t pos = start;; ++pos) {
        // Tested before the byte is read, so the position is in range, and a name of exactly
        // kMaxNameLength characters still reaches its NUL while a longer one is refused.
        if (pos >= executable_.size() || name.size() > kMaxNameLength)
            executable_error("unterminated filename in SLUS CDA table");
        const std::uint8_t c = executable_[pos];
        if (c == 0) return name;
        if (!allowed_name_char(c)) executable_error("invalid filename in SLUS CDA table");
        name.push_back(static_cast<char>(c));
    }
}

// The match is exact, case included, and the first row wins when a name occurs twice. The pointer
// refers into the entry table and is valid only as long as that table is unchanged.
const CdaEntry* CdaArchive::find(std::string_view name) const {
    for (const auto& entry : entries_)
        if (entry.name == name) return &entry;
    return nullptr;
}

std::vector<std::uint8_t> CdaArchive::read(const CdaEntry& entry) const {
    // Each read opens its own stream, so no file position is shared between calls.
    std::ifstream in(archive_path_, std::ios::binary);
    if (!in) archive_error("could not reopen CDA.PAK");
    std::vector<std::uint8_t> bytes(entry.size, 0);
    in.seekg(entry.offset);
    // An empty entry skips the read and gives an empty vector.
    if (entry.size != 0 &&
        (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(entry.size))))
        throw GameFileError("short read from CDA.PAK for " + entry.name, archive_file_label(entry.name));
    return bytes;
}

std::vector<std::uint8_t> CdaArchive::read_asset(std::string_view name) const {
    const CdaEntry* entry = find(name);
    if (!entry) throw GameFileError("asset not found: " + std::string(name), archive_file_label(name));
    return read(*entry);
}

std::uint32_t CdaLoader::load(std::string_view name) { return load_with(name, false); }

std::uint32_t CdaLoader::load_top(std::string_view name) { return load_with(name, true); }

std::uint32_t CdaLoader::load_with(std::string_view name, bool from_top) {
    const CdaEntry* entry = archive_->find(name);
    if (!entry) throw GameFileError("CDA.PAK has no entry " + std::string(name), archive_file_label(name));
    // The bytes are read before the heap is touched, so a missing entry or a short read leaves no
    // block behind.
    const std::vector<std::uint8_t> bytes = archive_->read(*entry);
    const std::uint32_t address = from_top ? heap_->alloc_top(entry->size, 64, kArchiveFileTag)
                                           : heap_->alloc_bottom(entry->size, 16, kArchiveFileTag);
    if (address == 0) throw std::runtime_error("heap exhausted loading " + std::string(name));
    ee_ram_.write_bytes(address, bytes);
    last_loaded_ = entry->name;
    ++loads_;
    // Has to follow the allocation, because note takes its stamp from the block header that the
    // heap has written.
    note(address, entry->size, entry->name, from_top);
    return address;
}

void CdaLoader::note(std::uint32_t address, std::uint32_t size, std::string name, bool from_top) {
    const EeConstView ee = ee_ram_;
    // The header is the 16 bytes below the data; the values at its offsets 12 and 14 identify the
    // block. A new load at the same address replaces the old stamp.
    files_[address] = Stamp{{std::move(name), size}, ee.read16(address - 16 + 12), ee.read8(address - 16 + 14),
                            from_top};
}

void CdaLoader::note_copy(std::uint32_t address, std::uint32_t size, std::string name) {
    // A copy is stamped as a bottom block, so file_at holds it to the bottom size rule.
    note(address, size, std::move(name), false);
}

std::optional<CdaLoader::HeldBy> CdaLoader::file_holding(std::uint32_t address) const {
    // upper_bound finds the first start above the address, so the one before it is the nearest
    // start at or below. For a file of 0x20 bytes at 0x1000, 0x101F is inside and 0x1020 is not;
    // padding does not count.
    auto found = files_.upper_bound(address);
    if (found == files_.begin()) return std::nullopt;
    --found;
    if (std::uint64_t{address} >= std::uint64_t{found->first} + found->second.file.size) return std::nullopt;
    const std::optional<HeapFileRecord> file = file_at(found->first);
    if (!file) return std::nullopt;
    return HeldBy{found->first, *file};
}

std::optional<HeapFileRecord> CdaLoader::file_at(std::uint32_t address) const {
    const auto found = files_.find(address);
    if (found == files_.end()) return std::nullopt;
    const Stamp& s = found->second;
    const std::optional<std::uint32_t> data = heap_->block_data_size(address);
    if (!data) return std::nullopt;
    // The data size a block of the file's size has: from the bottom the size rounded up to 16, or up
    // to 15 more for a fit taken whole; from the top 16 to 64 more (the alignment's step above it).
    const std::uint64_t rounded = (std::uint64_t{s.file.size} + 15) / 16 * 16;
    // A file of 100 bytes rounds to 112: a bottom block must then hold 112 to 127 bytes, a top
    // block 128 to 176.
    const bool fits = s.from_top ? *data >= rounded + 16 && *data <= rounded + 64 : *data >= rounded && *data < rounded + 16;
    const EeConstView ee = ee_ram_;
    // Size alone could match a different block reusing the address, so the number and tag must
    // also equal those stamped at load time.
    if (!fits || ee.read16(address - 16 + 12) != s.number || ee.read8(address - 16 + 14) != s.tag)
        return std::nullopt;
    return s.file;
}

}  // namespace mr
