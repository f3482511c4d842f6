/*
 * Builds an in-memory index of the sound archive from two tables and reads single entries out of
 * it on request. The constructor checks both tables against the record count before it fills
 * entries_, and nothing changes that list afterwards. A caller turns a name into an index with
 * find and passes it to read_entry, which opens its own stream and so shares no file position
 * between threads.
 */
#include "game/audio/sound_directory.hpp"

#include "common/file_bytes.hpp"
#include "game/audio/byte_fields.hpp"
#include "game/machine/host_paths.hpp"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace mr::audio {

namespace {

// A name that fills its whole field has no terminator, so the search stops at the field's width.
// The caller must make sure that at + width lies inside the bytes; the constructor's size check
// does so for both tables.
std::string padded_name(std::span<const std::uint8_t> bytes, std::uint64_t at, std::size_t width) {
    const auto* p = reinterpret_cast<const char*>(bytes.data() + at);
    return std::string(p, std::find(p, p + width, '\0'));
}

}  // namespace

std::vector<std::uint8_t> read_whole_file(const std::filesystem::path& path) {
    std::vector<std::uint8_t> bytes;
    // The mr:: prefix is needed: an unqualified call would find this namespace's one-argument
    // function instead.
    if (mr::read_whole_file(path, bytes) != FileRead::ok)
        throw std::runtime_error("missing " + path_text(path));
    return bytes;
}

SoundDirectory::SoundDirectory(const std::filesystem::path& data_dir) : archive_(data_dir / "SX_SOUND.BIN") {
    const std::vector<std::uint8_t> boot = read_whole_file(boot_executable_path(data_dir));
    const std::vector<std::uint8_t> vcinfo = read_whole_file(data_dir / "VCINFO00.IK");
    if (vcinfo.size() < 4) throw std::runtime_error("VCINFO00.IK too short");
    // 64-bit sizes: a count from the file cannot wrap the check around.
    const std::uint64_t n = field_u32(vcinfo, 0);
    // Checked before the resize, so the files' real sizes bound the allocation. For n = 2,
    // VCINFO00.IK needs 4 + 48 = 52 bytes and the boot executable 128 bytes past kRecordsOffset.
    if (vcinfo.size() < 4 + kVcinfoRecordBytes * n || boot.size() < kRecordsOffset + kRecordBytes * n)
        throw std::runtime_error("sound tables shorter than their count");

    entries_.resize(static_cast<std::size_t>(n));
    for (std::uint64_t i = 0; i < n; ++i) {
        SoundDirectoryEntry& e = entries_[static_cast<std::size_t>(i)];
        const std::uint64_t r = kRecordsOffset + kRecordBytes * i;
        e.start_sector = field_u32(boot, r);
        e.sector_count = field_u32(boot, r + 4);
        e.rate = field_u32(boot, r + 8);
        e.channels = field_u32(boot, r + 12);
        e.byte_size = field_u32(boot, r + 16);
        // The name takes up the rest of the 64-byte record, 20 + 44; in the other table 12 + 12
        // fills the 24 bytes.
        e.record_name = padded_name(boot, r + 20, 44);
        const std::uint64_t v = 4 + kVcinfoRecordBytes * i;
        e.priority = field_u32(vcinfo, v);
        e.wait = field_u32(vcinfo, v + 4);
        e.kind = field_u32(vcinfo, v + 8);
        e.name = padded_name(vcinfo, v + 12, 12);
    }
}

// The comparison is case-sensitive, and stored names have at most 12 characters, so a longer name
// is never found.
int SoundDirectory::find(const std::string& name) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].name == name) return static_cast<int>(i);
    return -1;
}

std::vector<std::uint8_t> SoundDirectory::read_entry(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size())
        throw std::out_of_range("sound directory entry out of range");
    const SoundDirectoryEntry& e = entries_[static_cast<std::size_t>(index)];
    std::ifstream in(archive_, std::ios::binary);
    if (!in) throw std::runtime_error("missing " + path_text(archive_));

    // Widened before multiplying, since a start sector of 0x200000 or more lies at 4 GiB or beyond
    // and would wrap in 32 bits.
    const std::uint64_t offset = std::uint64_t{e.start_sector} * kSectorBytes;
    const std::uint64_t length =
        e.sector_count != 0 ? std::uint64_t{e.sector_count} * kSectorBytes : e.byte_size;
    // The buffer is sized by what the archive holds past the offset, never by the sizes in the
    // tables alone: a damaged record asks for up to 8 TiB.
    std::error_code ec;
    const std::uintmax_t file_size = std::filesystem::file_size(archive_, ec);
    // ec is tested first because file_size returns the largest possible value on failure. An entry
    // of 3 sectors asks for 6144 bytes, but gets 5000 when only that many follow its offset.
    const std::uint64_t available = ec || file_size <= offset ? 0 : file_size - offset;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min(length, available)));
    // Reached for an entry of no length, one that starts at or past the archive's end, or an
    // unknown archive size.
    if (bytes.empty()) return bytes;
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Drops the zero-filled tail when the read delivered less than was asked for.
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

}  // namespace mr::audio
