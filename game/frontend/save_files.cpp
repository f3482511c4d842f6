/*
 * Turns a payload into a checked file image and back, and replaces an old save without writing
 * into it. Reading loads a size-capped file, and check_save_image then tests identity, version,
 * kind, slot, length and CRC in that order. Writing builds the image in memory, proves the
 * temporary copy by reading it back, puts the old file through the same checks, and renames last;
 * the old save depends on that order. No state is kept between calls.
 */
#include "game/frontend/save_files.hpp"

#include "common/crc32.hpp"
#include "common/file_bytes.hpp"
#include "common/file_replace.hpp"
#include "common/le_bytes.hpp"
#include "game/machine/host_paths.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace mr {

namespace fs = std::filesystem;

// Takes each field from its fixed offset, so neither the struct's layout nor the host's byte order
// matters. Nothing is judged here: check_save_image compares length and magic before the call and
// the other fields after it.
SaveFileHeader SaveFileHeader::read(const std::uint8_t* bytes) {
    SaveFileHeader h;
    std::copy_n(bytes, h.magic.size(), h.magic.begin());
    h.version = load_le32(bytes + 8);
    h.kind = load_le32(bytes + 12);
    h.slot = load_le32(bytes + 16);
    h.payload_size = load_le32(bytes + 20);
    h.crc = load_le32(bytes + 24);
    h.save_header_word = load_le32(bytes + 28);
    return h;
}

// The mirror of read: 8 magic bytes and six 4-byte fields make exactly kSize, 32, so no header
// byte is left unset.
void SaveFileHeader::write(std::uint8_t* bytes) const {
    std::copy(magic.begin(), magic.end(), bytes);
    store_le32(bytes + 8, version);
    store_le32(bytes + 12, kind);
    store_le32(bytes + 16, slot);
    store_le32(bytes + 20, payload_size);
    store_le32(bytes + 24, crc);
    store_le32(bytes + 28, save_header_word);
}

fs::path save_temp_path(const fs::path& path) {
    fs::path p = path;
    p += ".tmp";
    return p;
}

fs::path save_backup_path(const fs::path& path) {
    fs::path p = path;
    p += ".bak";
    return p;
}

fs::path save_damaged_path(const fs::path& path, std::uint32_t file_crc) {
    // ".damaged-" takes 9 characters, the CRC 8 and the terminator 1: 18 of the 24 bytes.
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".damaged-%08X", static_cast<unsigned>(file_crc));
    fs::path p = path;
    p += suffix;
    return p;
}

bool check_save_image(std::span<const std::uint8_t> bytes, const std::string& name, std::uint32_t kind,
                      int slot, std::size_t payload_size, std::vector<std::uint8_t>& payload,
                      std::string& error, SaveFileHeader* header) {
    error.clear();
    // The length test has to stand first: the magic comparison reads 8 bytes and
    // SaveFileHeader::read 32, with no bounds check of their own.
    if (bytes.size() < SaveFileHeader::kSize ||
        !std::equal(SaveFileHeader::kMagic.begin(), SaveFileHeader::kMagic.end(), bytes.begin())) {
        error = name + ": not a Tarvel Morvex Ridge Reworked save";
        return false;
    }
    const SaveFileHeader h = SaveFileHeader::read(bytes.data());
    if (h.version != SaveFileHeader::kVersion) {
        error = name + ": unsupported format version " + std::to_string(h.version);
        return false;
    }
    // A negative slot skips the slot test; the sign is looked at before the cast, which would turn
    // -1 into 4294967295.
    if (h.kind != kind || (slot >= 0 && h.slot != static_cast<std::uint32_t>(slot))) {
        error = name + ": kind / slot mismatch";
        return false;
    }
    // The header must claim the size the caller expects, and the file must really have that
    // length: 32052 + 32 = 32084 bytes for a slot file. This comes before the payload is copied.
    if (h.payload_size != payload_size || bytes.size() != std::size_t{h.payload_size} + SaveFileHeader::kSize) {
        error = name + ": wrong size";
        return false;
    }
    payload.assign(bytes.begin() + SaveFileHeader::kSize, bytes.end());
    if (crc32(payload.data(), payload.size()) != h.crc) {
        error = name + ": CRC mismatch (file damaged)";
        payload.clear();
        return false;
    }
    if (header != nullptr) *header = h;
    return true;
}

bool read_save(const fs::path& path, std::uint32_t kind, int slot, std::size_t payload_size,
               std::vector<std::uint8_t>& payload, std::string& error, SaveFileHeader* header) {
    error.clear();
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status)) return false;

    const std::string name = path_text(path.filename());
    std::vector<std::uint8_t> bytes;
    // Never more than a whole file of the expected size: anything longer is refused unread.
    switch (read_whole_file(path, bytes, SaveFileHeader::kSize + std::uint64_t{payload_size})) {
        case FileRead::ok:
            break;
        case FileRead::too_large:
            error = name + ": wrong size";
            return false;
        default:
            error = "cannot open " + path_text(path);
            return false;
    }
    return check_save_image(bytes, name, kind, slot, payload_size, payload, error, header);
}

namespace {

// The CRC-32 of a whole file of any length, read in pieces; 0 when it cannot be read.
std::uint32_t file_crc32(const fs::path& path) {
    // Each turn feeds the previous CRC back in, so the pieces count as one run of bytes. A short
    // last read ends the loop, yet gcount still gives what it got: 40000 bytes go in as 16384,
    // 16384 and 7232.
    std::ifstream in(path, std::ios::binary);
    std::uint32_t crc = 0;
    char piece[1 << 14];
    while (in) {
        in.read(piece, sizeof piece);
        crc = crc32(piece, static_cast<std::size_t>(in.gcount()), crc);
    }
    return crc;
}

// Keeps the version of `path` that a write is about to replace: a valid save (the reader's checks
// for the kind, the slot and `payload_size`) is written to ".bak"; anything else is moved to its
// damaged name, and ".bak", which holds the last good version, stays as it is.
bool keep_old_version(const fs::path& path, std::uint32_t kind, int slot, std::size_t payload_size,
                      std::string& error) {
    error.clear();
    const fs::path backup = save_backup_path(path);
    std::vector<std::uint8_t> bytes;
    // Cleared so that an errno left by an earlier call is not reported as the cause; if the read
    // sets none, EIO stands in for it below.
    errno = 0;
    const FileRead read = read_whole_file(path, bytes, SaveFileHeader::kSize + std::uint64_t{payload_size});
    std::string system_text;
    if (read == FileRead::cannot_open || read == FileRead::cannot_read) {
        // Not known to be damaged: left where it is, and the write stops.
        error = "cannot keep the backup " + path_text(backup) + ": " +
                std::generic_category().message(errno != 0 ? errno : EIO);
        return false;
    }
    std::vector<std::uint8_t> payload;
    std::string refusal;
    if (read == FileRead::ok && check_save_image(bytes, "", kind, slot, payload_size, payload, refusal)) {
        const std::string_view image(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (write_file_replacing(backup, image, system_text)) return true;
        error = "cannot keep the backup " + path_text(backup) + ": " + system_text;
        return false;
    }
    // Reached by a file that was refused or is too long. The CRC is read from the disk in pieces,
    // because an overlong file was not loaded whole into `bytes`.
    const fs::path damaged = save_damaged_path(path, file_crc32(path));
    if (replace_file(path, damaged, system_text)) return true;
    error = "cannot keep the damaged file " + path_text(damaged) + ": " + system_text;
    return false;
}

}  // namespace

bool write_save(const fs::path& folder, const fs::path& path, std::uint32_t kind, int slot,
                std::span<const std::uint8_t> payload, std::string& error, const SaveWriteHook& at_step,
                std::uint32_t save_header_word) {
    error.clear();
    const auto step = [&](SaveWriteStep s) {
        if (at_step) at_step(path, s);
    };
    std::error_code ec;
    // A failure shows in the steps that need the folder.
    fs::create_directories(folder, ec);

    std::vector<std::uint8_t> image(SaveFileHeader::kSize + payload.size(), 0);
    SaveFileHeader h;
    h.kind = kind;
    h.slot = slot < 0 ? 0u : static_cast<std::uint32_t>(slot);
    h.payload_size = static_cast<std::uint32_t>(payload.size());
    h.crc = crc32(payload.data(), payload.size());
    h.save_header_word = save_header_word;
    h.write(image.data());
    std::copy(payload.begin(), payload.end(), image.begin() + SaveFileHeader::kSize);

    const fs::path temp = save_temp_path(path);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "cannot write " + path_text(temp);
            return false;
        }
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        out.flush();
        out.close();
        // Tested after close, so that an error which shows only when buffered bytes are handed
        // over also counts as a failed write.
        if (out.fail()) {
            error = "write failed: " + path_text(temp);
            return false;
        }
    }
    step(SaveWriteStep::temp_written);

    std::vector<std::uint8_t> back;
    if (read_whole_file(temp, back, image.size()) != FileRead::ok || back != image) {
        error = "verification failed: " + path_text(temp);
        fs::remove(temp, ec);
        return false;
    }
    step(SaveWriteStep::temp_verified);

    // A valid previous version stays under the file's name until the rename below replaces it in
    // one step (a copy of it is the new backup); a damaged one is moved aside first.
    if (fs::exists(path, ec) && !keep_old_version(path, kind, slot, payload.size(), error)) return false;
    // Also reported when there was no old file to keep.
    step(SaveWriteStep::old_version_kept);

    std::string system_text;
    // On failure the verified ".tmp" file stays on disk; the next write to the same path truncates
    // it.
    if (!replace_file(temp, path, system_text)) {
        error = "cannot replace " + path_text(path) + ": " + system_text;
        return false;
    }
    step(SaveWriteStep::replaced);
    return true;
}

fs::path slot_file_path(const fs::path& folder, int slot) {
    char name[64];
    std::snprintf(name, sizeof name, "MRIDGE_SLOT%02d.mrsave", slot);
    return folder / name;
}

fs::path system_file_path(const fs::path& folder) { return folder / kSystemFileName; }

std::uint32_t save_byte_sum(std::span<const std::uint8_t> bytes) {
    std::uint32_t sum = 0;
    // A slot payload cannot reach the wrap: 32052 bytes of 255 add up to 8,173,260.
    for (const std::uint8_t b : bytes) sum += b;
    return sum;
}

}  // namespace mr
