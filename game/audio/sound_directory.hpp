#pragma once
// The sound directory of "SX_SOUND.BIN": which entry lies where in that archive. It joins record i
// of "VCINFO00.IK" (the names the game looks entries up by) with sound record i of the boot
// executable (64 bytes each from file offset 0x16B100: start sector, sector count, rate, channels,
// byte size, name). The archive itself is only opened when an entry is read, once per read, so
// the game thread and the stream loader can read entries at the same time.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mr::audio {

struct SoundDirectoryEntry {
    std::uint32_t start_sector = 0;  // 2048-byte sectors into "SX_SOUND.BIN"
    std::uint32_t sector_count = 0;  // 0: the entry is byte_size bytes long
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
    std::uint32_t byte_size = 0;
    std::string record_name;  // the boot executable's name of the entry
    std::string name;         // the name in "VCINFO00.IK", by which entries are found
    std::uint32_t priority = 0;
    std::uint32_t wait = 0;
    std::uint32_t kind = 0;
};

// The whole file, or std::runtime_error "missing " and the path when it cannot be read.
std::vector<std::uint8_t> read_whole_file(const std::filesystem::path& path);

class SoundDirectory {
public:
    static constexpr std::uint64_t kSectorBytes = 2048;
    static constexpr std::uint64_t kRecordsOffset = 0x16B100;  // in the boot executable
    static constexpr std::uint64_t kRecordBytes = 64;
    static constexpr std::uint64_t kVcinfoRecordBytes = 24;

    // Reads "SLUS_907.41" and "VCINFO00.IK" from the data folder; throws std::runtime_error with
    // "missing <path>", "VCINFO00.IK too short" or "sound tables shorter than their count".
    explicit SoundDirectory(const std::filesystem::path& data_dir);

    // The first entry with exactly this name, -1 when none.
    int find(const std::string& name) const;
    // The entry's bytes from "SX_SOUND.BIN": sector_count x 2048 bytes from its start sector, or
    // byte_size bytes when sector_count is 0; fewer when the archive ends first. Throws
    // std::out_of_range for an index outside the directory and std::runtime_error "missing
    // <path>" when the archive cannot be opened.
    std::vector<std::uint8_t> read_entry(int index) const;
    std::size_t size() const { return entries_.size(); }
    const SoundDirectoryEntry& entry(std::size_t index) const { return entries_.at(index); }
    const std::filesystem::path& archive_path() const { return archive_; }

private:
    std::filesystem::path archive_;
    std::vector<SoundDirectoryEntry> entries_;
};

}  // namespace mr::audio
