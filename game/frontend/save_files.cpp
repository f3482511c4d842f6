#include "game/frontend/save_files.hpp"

#include "common/crc32.hpp"
#include "common/file_bytes.hpp"
#include "common/file_replace.hpp"
#include "common/le_bytes.hpp"
#include "game/machine/host_paths.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace mr {

namespace fs = std::filesystem;

SaveFileHeader SaveFileHeader::read(const std::uint8_t* bytes) {
    SaveFileHeader h;
    std::copy_n(bytes, h.magic.size(), h.magic.begin());
    h.version = load_le32(bytes + 8);
    h.kind = load_le32(bytes + 12);
    h.slot = load_le32(bytes + 16);
    h.payload_size = load_le32(bytes + 20);
    h.crc = load_le32(bytes + 24);
    h.reserved = load_le32(bytes + 28);
    return h;
}

void SaveFileHeader::write(std::uint8_t* bytes) const {
    std::copy(magic.begin(), magic.end(), bytes);
    store_le32(bytes + 8, version);
    store_le32(bytes + 12, kind);
    store_le32(bytes + 16, slot);
    store_le32(bytes + 20, payload_size);
    store_le32(bytes + 24, crc);
    store_le32(bytes + 28, reserved);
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

bool read_save(const fs::path& path, std::uint32_t kind, int slot, std::size_t payload_size,
               std::vector<std::uint8_t>& payload, std::string& error) {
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
    if (h.kind != kind || (slot >= 0 && h.slot != static_cast<std::uint32_t>(slot))) {
        error = name + ": kind / slot mismatch";
        return false;
    }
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
    return true;
}

bool write_save(const fs::path& folder, const fs::path& path, std::uint32_t kind, int slot,
                std::span<const std::uint8_t> payload, std::string& error) {
    error.clear();
    std::error_code ec;
    // A failure shows in the steps that need the folder.
    fs::create_directories(folder, ec);

    std::vector<std::uint8_t> image(SaveFileHeader::kSize + payload.size(), 0);
    SaveFileHeader h;
    h.kind = kind;
    h.slot = slot < 0 ? 0u : static_cast<std::uint32_t>(slot);
    h.payload_size = static_cast<std::uint32_t>(payload.size());
    h.crc = crc32(payload.data(), payload.size());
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
        if (out.fail()) {
            error = "write failed: " + path_text(temp);
            return false;
        }
    }

    std::vector<std::uint8_t> back;
    if (read_whole_file(temp, back, image.size()) != FileRead::ok || back != image) {
        error = "verification failed: " + path_text(temp);
        fs::remove(temp, ec);
        return false;
    }

    // The previous version is copied, not moved: the file's name holds a whole version throughout,
    // and a failure of the rename below leaves it in place.
    std::string system_text;
    if (fs::exists(path, ec)) {
        const fs::path backup = save_backup_path(path);
        if (!copy_file_over(path, backup, system_text)) {
            error = "cannot keep the backup " + path_text(backup) + ": " + system_text;
            return false;
        }
    }
    if (!replace_file(temp, path, system_text)) {
        error = "cannot replace " + path_text(path) + ": " + system_text;
        return false;
    }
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
    for (const std::uint8_t b : bytes) sum += b;
    return sum;
}

}  // namespace mr
