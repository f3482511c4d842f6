#pragma once
// Recognising the user's disc image and extracting the ten game files from it.
//
// `DiscImage` reads an ISO 9660 file system in one of three sector layouts (2,048-byte sectors;
// 2,352-byte raw sectors with the user data at 16 or 24) as far as the check needs it: the
// volume label and the entries of the root directory. `check_disc_image` decides whether the image
// is the supported release and copies the files of a `RetailFile` table into the game data folder
// in one pass that also hashes them, through ".part" files that are renamed when verified, and
// records the image in "disc_manifest.txt" so later starts take the quick path.
//
// The portable part is given everything that depends on the platform (the digest, the image's
// signature, where status and progress go) through `DiscCheckSetup`.

#include "update/sha256.hpp"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mr {

struct RetailFile {
    std::string_view name;    // name on the disc, without the ";1" version
    std::uint64_t size;       // exact size in bytes
    std::string_view sha256;  // 64 lower-case hex digits; empty: checked by size only
};

// The files of the supported release (US, SLUS-90741), in extraction order. The reference digests
// are not built in: the rows carry none, and the digests computed while copying are recorded in
// the manifest.
extern const RetailFile retail_files[10];

struct DiscEntry {
    std::string name;  // without the ";" version suffix
    std::uint32_t first_sector = 0;
    std::uint32_t size = 0;
};

class DiscImage {
public:
    // Opens the image and reads its volume descriptor and root directory. Returns an error text
    // for the user (UTF-8), empty on success.
    std::string open(const std::filesystem::path& path);
    // Reads exactly `count` bytes at file offset `offset`; false on a short or failed read.
    bool read_at(std::uint64_t offset, void* buffer, std::size_t count);

    std::uint32_t sector_size() const { return sector_size_; }
    std::uint32_t data_offset() const { return data_offset_; }
    const std::string& volume_label() const { return volume_label_; }
    const std::vector<DiscEntry>& entries() const { return entries_; }
    // The first root entry of that name, ignoring ASCII case; null when there is none.
    const DiscEntry* find(std::string_view name) const;
    // File offset of byte 0 of logical sector `sector`'s user data.
    std::uint64_t sector_offset(std::uint64_t sector) const { return sector * sector_size_ + data_offset_; }

private:
    std::ifstream file_;
    std::uint32_t sector_size_ = 2048;
    std::uint32_t data_offset_ = 0;
    std::string volume_label_;
    std::vector<DiscEntry> entries_;
};

// The largest root directory that an image may declare; a larger one marks it as damaged.
inline constexpr std::uint32_t kMaxRootDirectoryBytes = 16u << 20;

// Texts of the disc check.
inline constexpr std::wstring_view kDiscVerifiedText =
    L"Disc verified: Vantframe Tarvel: Morvex Ridge (USA, SLUS-90741).\r\nReady to play.";
inline constexpr std::string_view kNoIsoText =
    "This is not a PS2 disc image (no ISO 9660 file system was found).";
inline constexpr std::string_view kRootDamagedText =
    "The disc image is damaged (the root directory cannot be read).";
inline constexpr std::string_view kCannotOpenText = "The file could not be opened.";

struct DiscCheckSetup {
    std::filesystem::path game_data_folder;
    std::span<const RetailFile> files{retail_files};
    // Makes the digest for one file (SHA-256 in the launcher).
    std::function<std::unique_ptr<ContentHasher>()> make_hasher;
    // `image_signature` of a path; the manifest's first line names it.
    std::function<std::wstring(const std::filesystem::path&)> signature;
    // Status line (text, kind 0 normal / 1 ok / 2 error) and progress in per mille; may be empty.
    std::function<void(const std::wstring&, int)> status;
    std::function<void(unsigned)> progress;
    // Asked once per chunk; true ends the check early (the launcher is closing). May be empty.
    std::function<bool()> stop_requested;
};

struct DiscCheckResult {
    bool verified = false;
    std::wstring text;
    bool stopped = false;  // ended early on request; nothing is verified and no text is shown
};

// The whole check: quick path, image, boot file, copy with verification, manifest.
DiscCheckResult check_disc_image(const std::filesystem::path& image, const DiscCheckSetup& setup);

// True when "disc_manifest.txt" names this very image file and every table file is present in
// the game data folder with its size. An image without a signature never matches.
bool disc_manifest_matches(const std::filesystem::path& image, const DiscCheckSetup& setup);

// The image signature: path, " | ", then the size and the Windows last-write time formatted with
// "%llu %08lX%08lX".
std::wstring format_image_signature(std::wstring_view path, std::uint64_t size, std::uint64_t filetime);

// The boot file named by a SYSTEM.CNF text: what follows the first "cdrom0:\" up to ";", CR, LF
// or the end; empty when there is none.
std::string boot_file_name(std::string_view system_cnf);

}  // namespace mr
