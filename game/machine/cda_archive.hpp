#pragma once
// The disc archive "CDA.PAK" and its file table, which lives inside the boot executable: 2,839
// rows of {u32 offset in the archive, u32 size, u32 EE address of the file's name}. Names are
// NUL-terminated paths in the executable, found at (address - 0x100000 + 0x1000).
//
// Errors are std::runtime_error with the texts below, except the file system's own
// std::filesystem::filesystem_error when it cannot tell whether the archive exists or how big it is;
// those of a file that cannot be read as expected are GameFileError (game_file_error.hpp), naming
// it: "SLUS_907.41", "CDA.PAK", or the archive file. Heap exhaustion is not one of them.

#include "game/machine/ee_ram.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <map>
#include <vector>

namespace mr {

class GameHeap;

// File name of the archive in the data folder.
inline constexpr const char* kCdaArchiveName = "CDA.PAK";

struct CdaEntry {
    std::string name;
    std::uint32_t offset = 0;  // position in "CDA.PAK"
    std::uint32_t size = 0;    // length in bytes
};

class CdaArchive {
public:
    static constexpr std::uint32_t kTableOffset = 0x15ECF8;  // file offset of row 0
    static constexpr std::uint32_t kRowCount = 2839;
    static constexpr std::uint32_t kRowSize = 12;
    static constexpr std::uint32_t kMinExecutableSize = 1470996;
    static constexpr std::uint32_t kMaxNameLength = 511;

    // Reads the executable whole, checks that the archive exists (it is not opened here) and parses
    // the table. Throws "could not open SLUS executable: " + path, "could not read SLUS executable",
    // "could not open CDA.PAK: " + path, and the table's errors: "SLUS is too small for known CDA
    // table", "invalid SLUS virtual address", "filename pointer outside SLUS", "invalid filename in
    // SLUS CDA table", "unterminated filename in SLUS CDA table", "CDA entry outside archive: " + name.
    CdaArchive(std::filesystem::path executable, std::filesystem::path archive);

    // The first entry (lowest row) whose name equals `name` exactly, or null.
    const CdaEntry* find(std::string_view name) const;
    // The entry's bytes; the archive is opened anew for every read. Throws "could not reopen
    // CDA.PAK" and "short read from CDA.PAK for " + name.
    std::vector<std::uint8_t> read(const CdaEntry& entry) const;
    // find, then read; "asset not found: " + name when there is no such entry.
    std::vector<std::uint8_t> read_asset(std::string_view name) const;

    // The entries in table order, row 0 first.
    const std::vector<CdaEntry>& entries() const noexcept { return entries_; }
    const std::filesystem::path& executable_path() const noexcept { return executable_path_; }
    const std::filesystem::path& archive_path() const noexcept { return archive_path_; }
    // The boot executable's bytes.
    const std::vector<std::uint8_t>& executable() const noexcept { return executable_; }

private:
    void parse_table();
    std::string name_at(std::uint32_t address) const;

    std::filesystem::path executable_path_;
    std::filesystem::path archive_path_;
    std::vector<std::uint8_t> executable_;
    std::vector<CdaEntry> entries_;
};

// A game file in a heap block: the archive file's name and its size in bytes.
struct HeapFileRecord {
    std::string name;
    std::uint32_t size = 0;
};

// Copies archive files into the game heap of an EE image. The image, heap and archive must outlive
// the loader.
//
// It remembers each file it put in the heap (and each block that a reader copied out of one,
// note_copy), by data address, so that the readers of a file's tables can check them against the
// file's size and name the file when they refuse one (game_file.hpp). The EE image can be put back
// to an earlier state behind the loader's back: a record counts only while the heap block at its
// address is in use and still looks as that load left it (its allocation number and tag, and a
// data size that a block of the file's size placed from that end of the heap has); otherwise the
// readers fall back to the heap block's own size. Either way a reader stays inside the block.
class CdaLoader {
public:
    CdaLoader(EeView ee_ram, GameHeap* heap, const CdaArchive* archive)
        : ee_ram_(ee_ram), heap_(heap), archive_(archive) {}

    // Loads the file into a block from the bottom of the heap (alignment 16, tag 3) and returns the
    // block's data address. Throws "CDA.PAK has no entry " + name, the archive's read errors, and
    // "heap exhausted loading " + name; a failed load leaves the heap unchanged.
    std::uint32_t load(std::string_view name);
    // The same from the top of the heap, alignment 64.
    std::uint32_t load_top(std::string_view name);

    // The files loaded so far, counted, and the name of the last: an error that follows a load
    // within the same game step is named after that file (GameFileError).
    std::uint64_t loads() const noexcept { return loads_; }
    const std::string& last_loaded() const noexcept { return last_loaded_; }

    // Records the heap block at `address` (just allocated from the bottom and filled by the caller)
    // as a copy of `size` bytes of the archive file `name`.
    void note_copy(std::uint32_t address, std::uint32_t size, std::string name);
    // The file or copy recorded at the data address, while the heap block there is in use with the
    // allocation number and tag it was given and a data size that a block of the recorded size
    // has; nothing otherwise.
    std::optional<HeapFileRecord> file_at(std::uint32_t address) const;
    // The recorded file whose bytes hold the address (a member of it), found without walking the
    // heap: its data address and record, under file_at's conditions; nothing otherwise.
    struct HeldBy {
        std::uint32_t address;
        HeapFileRecord file;
    };
    std::optional<HeldBy> file_holding(std::uint32_t address) const;

private:
    struct Stamp {
        HeapFileRecord file;
        std::uint16_t number = 0;  // the heap block's allocation number
        std::uint8_t tag = 0;
        bool from_top = false;
    };

    std::uint32_t load_with(std::string_view name, bool from_top);
    void note(std::uint32_t address, std::uint32_t size, std::string name, bool from_top);

    EeView ee_ram_;
    GameHeap* heap_;
    const CdaArchive* archive_;
    std::uint64_t loads_ = 0;
    std::string last_loaded_;
    std::map<std::uint32_t, Stamp> files_;  // by data address
};

}  // namespace mr
