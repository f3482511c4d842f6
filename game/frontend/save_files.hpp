#pragma once
// The native save files that stand in for the memory card: one system file and one file per used
// save slot in the save folder, each a 32-byte header (SaveFileHeader) and a payload that this
// layer treats as opaque bytes. The reader checks a file whole before anything is taken from it;
// the writer replaces a file only after its new image has been written and read back intact.
//
// The one fact not to miss: a write never loses the last good version. The new image, written to
// "<file>.tmp" and read back, takes the file's name in one flushed, replacing rename; the version
// it replaces is kept as "<file>.bak" only when it reads back as a valid save, and a damaged one is
// kept aside as "<file>.damaged-<CRC-32 of its bytes>" (save_damaged_path), a name that no later
// write overwrites with other bytes, so the last good backup is never pushed out by a damaged file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace mr {

// File kinds (header +12).
inline constexpr std::uint32_t kSaveKindSystem = 1;
inline constexpr std::uint32_t kSaveKindSlot = 2;

inline constexpr int kSaveSlotCount = 15;  // slots 0..14
inline constexpr std::size_t kSystemPayloadSize = 2792;
inline constexpr std::size_t kSlotPayloadSize = 32052;
inline constexpr const char* kSystemFileName = "MRIDGE_SYSTEM.mrsave";

// The header, all fields little-endian:
//   +0 magic "MRPCSAVE" (no terminator), +8 u32 version 1, +12 u32 kind, +16 u32 slot (0 in the
//   system file), +20 u32 payload size, +24 u32 CRC-32 of the payload alone, +28 u32 the save
//   header's third word in a slot file (see below; 0 in the system file); the payload follows
//   from +32.
// The word at +28 was reserved and written 0, and no reader checks it: in a slot file it now keeps
// the third word of the game's 12-byte save header (mission, program, round and stage variant
// bytes) as the slot was saved, which the system file's row of the slot holds too, so that the
// row can be rebuilt when the system file is lost. Files written before hold 0 there.
struct SaveFileHeader {
    static constexpr std::size_t kSize = 32;
    static constexpr std::uint32_t kVersion = 1;
    static constexpr std::array<char, 8> kMagic{'M', 'R', 'P', 'C', 'S', 'A', 'V', 'E'};

    std::array<char, 8> magic = kMagic;
    std::uint32_t version = kVersion;
    std::uint32_t kind = 0;
    std::uint32_t slot = 0;
    std::uint32_t payload_size = 0;
    std::uint32_t crc = 0;
    std::uint32_t save_header_word = 0;

    // From the first kSize bytes of `bytes`, which the caller has checked are there.
    static SaveFileHeader read(const std::uint8_t* bytes);
    void write(std::uint8_t* bytes) const;
};

// Reads and checks a save file. true: `payload` holds the payload and `error` is empty. false with
// an empty `error`: there is no such file (or its status cannot be had). false with a text: the
// file is there but was refused or could not be read; texts about the contents name the file
// alone, texts about opening it the whole path (UTF-8). `slot` -1 accepts any slot field.
// `payload` is written only once the size has been checked (emptied again on a CRC mismatch). A
// file longer than the header and `payload_size` is refused as the wrong size without being read.
// The reader never changes, renames or deletes a file. `header`, when given, receives the header
// of a file that passed.
bool read_save(const std::filesystem::path& path, std::uint32_t kind, int slot, std::size_t payload_size,
               std::vector<std::uint8_t>& payload, std::string& error, SaveFileHeader* header = nullptr);

// The checks of read_save on a file's bytes already in memory; `name` is the file name that the
// texts begin with.
bool check_save_image(std::span<const std::uint8_t> bytes, const std::string& name, std::uint32_t kind,
                      int slot, std::size_t payload_size, std::vector<std::uint8_t>& payload,
                      std::string& error, SaveFileHeader* header = nullptr);

// The points of write_save between its steps, in order: the ".tmp" file written and closed; read
// back and found equal to the image; the old version kept (".bak" written, or a damaged file moved
// aside); the ".tmp" file renamed over the file. A hook called at each lets a test cut the
// sequence where a crash would, or change what is on disk in between.
enum class SaveWriteStep : int { temp_written, temp_verified, old_version_kept, replaced };
using SaveWriteHook = std::function<void(const std::filesystem::path& path, SaveWriteStep step)>;

// Writes `payload` as the file `path` in `folder` (made with its parents when missing): the image
// goes to "<path>.tmp", is read back and compared; the file in place (if any) is written to
// "<path>.bak" when it passes the reader's checks for `kind` and `slot` and the payload's size, and
// is otherwise moved to save_damaged_path (a ".bak" there is left alone); then the ".tmp" file is
// renamed over `path`. A negative slot is stored as 0, `save_header_word` at +28. false with the
// reason in `error` (the whole path, UTF-8), after which `path` still holds its previous version (a
// damaged one may have been moved aside). On success `error` is empty and ".bak" holds the last
// valid version replaced.
bool write_save(const std::filesystem::path& folder, const std::filesystem::path& path, std::uint32_t kind,
                int slot, std::span<const std::uint8_t> payload, std::string& error,
                const SaveWriteHook& at_step = {}, std::uint32_t save_header_word = 0);

// The folder joined with "MRIDGE_SLOT%02d.mrsave".
std::filesystem::path slot_file_path(const std::filesystem::path& folder, int slot);
// The folder joined with "MRIDGE_SYSTEM.mrsave".
std::filesystem::path system_file_path(const std::filesystem::path& folder);

// Every byte added as 0..255 into a u32 that wraps.
std::uint32_t save_byte_sum(std::span<const std::uint8_t> bytes);

// The companions of a save file: its path with ".tmp" or ".bak" appended.
std::filesystem::path save_temp_path(const std::filesystem::path& path);
std::filesystem::path save_backup_path(const std::filesystem::path& path);
// Where a damaged file that a write would replace is kept: its path with ".damaged-" and the
// CRC-32 of its bytes (eight hex digits) appended. The same damaged bytes always get the same
// name, so repeated damage adds no file; other bytes get another name.
std::filesystem::path save_damaged_path(const std::filesystem::path& path, std::uint32_t file_crc);

}  // namespace mr
