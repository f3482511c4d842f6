/*
 * Works out which bytes of EE memory belong to one game file and lets readers follow its offset
 * tables only within them. The constructor settles the extent and label once. Later reads add a
 * u32 offset to base_ and go through span, which yields an EE address or throws. The view holds a
 * pointer to the BootImage, which must outlive it.
 */
#include "game/machine/game_file.hpp"

#include "game/machine/game_file_error.hpp"

#include <optional>

namespace mr {

namespace {

// One past the highest u32 address, hence 64 bits; with address_ 0 it still admits a word at
// 0xFFFFFFFC.
constexpr std::uint64_t kNoKnownEnd = std::uint64_t{1} << 32;
constexpr std::uint32_t kRowLimit = 1u << 29;

}  // namespace

// base_ keeps the given address even where address_ drops to the start of an enclosing file. For a
// member 0x400 into a file at 0x500000, offsets count from 0x500400 while the bounds start at
// 0x500000.
GameFile::GameFile(const BootImage& boot, std::uint32_t address) : boot_(&boot), address_(address), base_(address) {
    if (const std::optional<HeapFileRecord> file = boot.loader.file_at(address)) {
        end_ = std::uint64_t{address} + file->size;
        label_ = archive_file_label(file->name);
    } else if (const std::optional<std::uint32_t> data = boot.heap.block_data_size(address)) {
        end_ = std::uint64_t{address} + *data;
        label_ = "the game file at " + hex32_text(address);
    } else if (const std::optional<CdaLoader::HeldBy> held = boot.loader.file_holding(address)) {
        // A member inside a recorded file (a model of a bundle): the view of the whole file, based
        // there.
        address_ = held->address;
        end_ = std::uint64_t{held->address} + held->file.size;
        label_ = archive_file_label(held->file.name);
    } else if (const std::optional<GameHeap::BlockData> block = boot.heap.block_holding(address)) {
        // Inside a heap block the loader has no record of: the view of the block, based there.
        address_ = block->data;
        if (const std::optional<HeapFileRecord> file = boot.loader.file_at(block->data)) {
            end_ = std::uint64_t{block->data} + file->size;
            label_ = archive_file_label(file->name);
        } else {
            end_ = std::uint64_t{block->data} + block->size;
            label_ = "the game file at " + hex32_text(block->data);
        }
    } else {
        // Bytes no heap block in use holds: the whole of EE addressing, as the game reads them.
        address_ = 0;
        end_ = kNoKnownEnd;
        label_ = "the game file at " + hex32_text(address);
    }
}

// The u64 length makes the sum 64-bit: 0xFFFFFFF0 plus 0x20 is 0x100000010 and fails, where a
// 32-bit sum would wrap to 0x10. Zero bytes exactly at end_ pass.
bool GameFile::holds(std::uint32_t address, std::uint64_t length) const noexcept {
    return address >= address_ && address + length <= end_;
}

void GameFile::refuse(std::uint32_t address, std::uint64_t length, std::string_view what) const {
    // Counted from the file's start, not from base_, and signed: an address 16 bytes before the
    // file reports -16.
    const std::int64_t offset = std::int64_t{address} - std::int64_t{address_};
    throw GameFileError(std::string(what) + " at offset " + std::to_string(offset) + " (" + std::to_string(length) +
                            " bytes) lies outside " + label_ + " (" + std::to_string(size()) + " bytes)",
                        label_);
}

void GameFile::check(std::uint32_t address, std::uint64_t length, std::string_view what) const {
    if (!holds(address, length)) refuse(address, length, what);
}

std::uint32_t GameFile::span(std::uint32_t offset, std::uint64_t length, std::string_view what) const {
    const std::uint32_t address = base_ + offset;
    check(address, length, what);
    return address;
}

std::uint32_t GameFile::word(std::uint32_t offset, std::string_view what) const {
    return boot_->read32(span(offset, 4, what));
}

std::uint32_t GameFile::located(std::uint32_t word_offset, std::uint64_t length, std::string_view what) const {
    return span(word(word_offset, what), length, what);
}

std::uint32_t GameFile::row_offset(std::uint32_t n) const {
    // Past row 2^29 the row's offset from the base would wrap around to a row near the start.
    if (n >= kRowLimit) refuse(base_ + 8 * n, 8, table_row_text(n));
    return 8 * n;
}

std::uint32_t GameFile::member_offset(std::uint32_t n) const { return word(row_offset(n), table_row_text(n)); }

std::uint32_t GameFile::row_member(std::uint32_t n, std::uint64_t length) const {
    return span(member_offset(n), length, member_text(n));
}

std::uint32_t GameFile::member_size(std::uint32_t n) const {
    // The whole 8-byte row is checked before stepping to its second word, so the + 4 cannot leave
    // the file.
    return boot_->read32(span(row_offset(n), 8, table_row_text(n)) + 4);
}

std::uint32_t GameFile::sized_member(std::uint32_t n) const {
    // The size is read first, so a cut-off row is refused as a table row before the member is
    // looked at.
    return row_member(n, member_size(n));
}

// Extent and label carry over without a new heap lookup; base itself is not tested, only the spans
// later taken from it.
GameFile GameFile::from(std::uint32_t base) const { return GameFile(*boot_, address_, end_, base, label_); }

std::string table_row_text(std::uint32_t n) { return "table row " + std::to_string(n); }
std::string member_text(std::uint32_t n) { return "member " + std::to_string(n); }

}  // namespace mr
