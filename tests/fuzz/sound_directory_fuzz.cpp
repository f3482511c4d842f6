// The sound directory: "VCINFO00.IK", the boot executable's 64-byte sound records at file offset
// 0x16B100, and entries read from "SX_SOUND.BIN".
//
// Input: the VCINFO00.IK length and the records' length (little-endian u16 each), then those
// bytes, and the rest as "SX_SOUND.BIN". The boot executable is the records behind 0x16B100 zero
// bytes; only its tail is rewritten for each input.
//
// What must hold: a refusal is one of the two texts; an accepted directory has no more entries
// than both tables hold whole records for, names without NUL bytes within their field widths,
// `find` answers the first entry of a name, and every read entry is exactly the archive's bytes at
// its start sector, never longer than its sizes ask or than the archive holds.
//
// Reached (mr::fuzz::reached, the corpus test's probe): a directory read with an entry.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/audio/sound_directory.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace {

namespace fs = std::filesystem;
using mr::audio::SoundDirectory;

// Writes the records behind the fixed zero prefix, keeping the prefix written by the first call.
void write_boot_executable(const fs::path& path, const std::vector<std::uint8_t>& records) {
    static bool prefix_written = false;
    if (!prefix_written) {
        const std::vector<std::uint8_t> zeros(SoundDirectory::kRecordsOffset);
        mr::fuzz::write_file(path, zeros);
        prefix_written = true;
    }
    fs::resize_file(path, SoundDirectory::kRecordsOffset);
    std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(SoundDirectory::kRecordsOffset));
    out.write(reinterpret_cast<const char*>(records.data()), static_cast<std::streamsize>(records.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mr::fuzz::InputReader in(data, size);
    const std::size_t vcinfo_length = in.u16();
    const std::size_t records_length = in.u16();
    const std::vector<std::uint8_t> vcinfo = in.bytes(vcinfo_length);
    const std::vector<std::uint8_t> records = in.bytes(records_length);
    const std::vector<std::uint8_t> archive = in.rest();

    const fs::path dir = mr::fuzz::scratch() / "sound";
    fs::create_directories(dir);
    write_boot_executable(dir / "SLUS_907.41", records);
    mr::fuzz::write_file(dir / "VCINFO00.IK", vcinfo);
    mr::fuzz::write_file(dir / "SX_SOUND.BIN", archive);

    std::optional<SoundDirectory> directory;
    try {
        directory.emplace(dir);
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        FUZZ_CHECK(text == "VCINFO00.IK too short" || text == "sound tables shorter than their count", text);
        return 0;
    }

    const std::size_t whole_vcinfo = vcinfo.size() < 4 ? 0 : (vcinfo.size() - 4) / 24;
    FUZZ_CHECK(directory->size() <= whole_vcinfo && directory->size() <= records.size() / 64,
               std::to_string(directory->size()) + " entries");

    // Every entry's fields come from its own records; reads are checked for the first few dozen.
    const std::size_t checked = std::min<std::size_t>(directory->size(), 48);
    for (std::size_t i = 0; i < checked; ++i) {
        const mr::audio::SoundDirectoryEntry& e = directory->entry(i);
        FUZZ_CHECK(e.name.size() <= 12 && e.record_name.size() <= 44, "entry " + std::to_string(i));
        FUZZ_CHECK(e.name.find('\0') == std::string::npos && e.record_name.find('\0') == std::string::npos);
        std::uint32_t start = 0;
        std::memcpy(&start, records.data() + 64 * i, 4);
        FUZZ_CHECK(e.start_sector == start, "start sector of entry " + std::to_string(i));

        const int found = directory->find(e.name);
        FUZZ_CHECK(
            found >= 0 && static_cast<std::size_t>(found) <= i && directory->entry(found).name == e.name,
            "find of entry " + std::to_string(i));

        const std::vector<std::uint8_t> bytes = directory->read_entry(static_cast<int>(i));
        const std::uint64_t offset = std::uint64_t{e.start_sector} * SoundDirectory::kSectorBytes;
        const std::uint64_t asked =
            e.sector_count != 0 ? std::uint64_t{e.sector_count} * SoundDirectory::kSectorBytes : e.byte_size;
        const std::uint64_t held = archive.size() > offset ? archive.size() - offset : 0;
        FUZZ_CHECK(bytes.size() == std::min(asked, held),
                   "entry " + std::to_string(i) + " read " + std::to_string(bytes.size()) + " bytes");
        FUZZ_CHECK(bytes.empty() || std::equal(bytes.begin(), bytes.end(), archive.begin() + offset),
                   "entry " + std::to_string(i) + " differs from the archive");
    }
    bool refused = false;
    try {
        (void)directory->read_entry(static_cast<int>(directory->size()));
    } catch (const std::out_of_range&) {
        refused = true;
    }
    FUZZ_CHECK(refused, "an index past the directory was read");
    if (directory->size() > 0) mr::fuzz::reached();
    return 0;
}
