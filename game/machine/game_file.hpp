#pragma once
// A reader's view of one game file in the heap, through which it follows the file's own tables:
// every row it reads and every member a row locates is checked to lie inside the file before it is
// used. The game adds the offsets a file holds to the file's address as they stand, so a damaged
// table steers its readers (and the routines that rewrite members in place) into the heap blocks
// around the file; here it is refused with a GameFileError naming the file instead.
//
// The file's extent: the size the loader recorded for the file at that address (or for a block a
// reader copied out of a file, CdaLoader::note_copy) while the heap block there still holds it;
// else the heap block's own data. An address inside a heap block in use (a member of a file, a
// model of a bundle) views that block's file, based at the address. A view of an address that no
// heap block in use holds (a file a test wrote into EE by hand; the game's files all come through
// the loader) spans every EE address, where the EE image's own bounds take over.
//
// Offsets are u32 added to a base with wrap-around, as the game adds them, so a negative s32 offset
// locates a member before its base; what counts is that the member lies inside the file.

#include "game/machine/boot_image.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace mr {

class GameFile {
public:
    // The file whose data starts at `address`, or the file holding it, based there.
    GameFile(const BootImage& boot, std::uint32_t address);

    // Where the file starts (0 for bytes that no heap block in use holds).
    std::uint32_t address() const noexcept { return address_; }
    // Bytes from the file's start to its end.
    std::uint64_t size() const noexcept { return end_ - address_; }
    // The file as the player can find it ("<name> in CDA.PAK"), or "the game file at 0x%08X" for a
    // heap block the loader has no record of.
    const std::string& label() const noexcept { return label_; }
    // Where the offsets count from: the file's start, or a member holding a table of its own (from).
    std::uint32_t base() const noexcept { return base_; }

    // The address of `length` bytes at `base + offset`; a GameFileError "<what> at offset <o>
    // (<length> bytes) lies outside <label> (<size> bytes)" when they do not lie wholly inside the
    // file.
    std::uint32_t span(std::uint32_t offset, std::uint64_t length, std::string_view what) const;
    // Whether `length` bytes at the EE address lie wholly inside the file.
    bool holds(std::uint32_t address, std::uint64_t length) const noexcept;
    // The same refusal for `length` bytes at an EE address that a reader found inside the file.
    void check(std::uint32_t address, std::uint64_t length, std::string_view what) const;

    // The u32 at `base + offset` (its four bytes inside the file).
    std::uint32_t word(std::uint32_t offset, std::string_view what) const;
    // A member located by the u32 offset word at `base + word_offset`: base + that offset, with its
    // first `length` bytes inside the file.
    std::uint32_t located(std::uint32_t word_offset, std::uint64_t length, std::string_view what) const;
    // Row n of a table of 8-byte rows {u32 offset from the base, u32 size} at the base: the row
    // inside the file, and the member's first `length` bytes.
    std::uint32_t row_member(std::uint32_t n, std::uint64_t length) const;
    // The same member with its whole size (the row's second word) inside the file.
    std::uint32_t sized_member(std::uint32_t n) const;
    // The offset word and the size word of row n (the row inside the file).
    std::uint32_t member_offset(std::uint32_t n) const;
    std::uint32_t member_size(std::uint32_t n) const;

    // The same file, its offsets counted from `base`, an address inside it (a member that holds a
    // table of offsets from its own start).
    GameFile from(std::uint32_t base) const;

private:
    GameFile(const BootImage& boot, std::uint32_t address, std::uint64_t end, std::uint32_t base, std::string label)
        : boot_(&boot), address_(address), end_(end), base_(base), label_(std::move(label)) {}
    [[noreturn]] void refuse(std::uint32_t address, std::uint64_t length, std::string_view what) const;
    std::uint32_t row_offset(std::uint32_t n) const;

    const BootImage* boot_;
    std::uint32_t address_;
    std::uint64_t end_;  // one past the file's last byte (2^32 for a file with no known end)
    std::uint32_t base_;
    std::string label_;
};

// "table row <n>" and "member <n>", the names of a table's parts in the refusals.
std::string table_row_text(std::uint32_t n);
std::string member_text(std::uint32_t n);

}  // namespace mr
