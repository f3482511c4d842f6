/*
 * Builds a disc image in memory and finds byte positions in it. build_iso_image sizes the root
 * directory, gives each file its sectors behind it, fills one buffer of 2,048-byte user sectors,
 * and finally wraps each in a raw sector if the layout asks for that. The IsoImage keeps the
 * layout and placements, which the two lookup methods use to turn a name into an offset in the
 * finished bytes, for example to patch them. Both throw std::invalid_argument for an unknown name.
 */
#include "tests/support/iso_builder.hpp"

#include "tests/support/le_bytes.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace mr::test {

namespace {

// User bytes per logical sector, the same in all three layouts; only the bytes around them differ.
constexpr std::uint32_t kUser = 2048;

void put_be32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[3 - i] = static_cast<unsigned char>(v >> (8 * i));
}
// ISO 9660 stores such numbers twice, little-endian then big-endian: 18 becomes 12 00 00 00 00 00
// 00 12 in hex.
void put_both32(unsigned char* p, std::uint32_t v) {
    store_le32(p, v);
    put_be32(p + 4, v);
}

// One directory record; `name` of one byte 0 or 1 for "." and "..".
std::vector<unsigned char> dir_record(const std::string& name, std::uint32_t sector, std::uint32_t size,
                                      bool folder) {
    // The fixed part is 33 bytes and the length must be even: a 13-character name gives 46, a
    // 12-character one 45 and a pad byte. The length is stored in one byte, so a name can have at
    // most 221 characters.
    std::size_t len = 33 + name.size();
    if (len % 2) ++len;
    std::vector<unsigned char> r(len, 0);
    r[0] = static_cast<unsigned char>(len);
    put_both32(&r[2], sector);
    put_both32(&r[10], size);
    // Flag bit 1 marks a directory.
    r[25] = folder ? 2 : 0;
    r[28] = 1;  // volume sequence number
    r[32] = static_cast<unsigned char>(name.size());
    std::memcpy(&r[33], name.data(), name.size());
    return r;
}

}  // namespace

IsoImage build_iso_image(const IsoSpec& spec) {
    if (!(spec.sector_size == 2048 && spec.data_offset == 0) &&
        !(spec.sector_size == 2352 && (spec.data_offset == 16 || spec.data_offset == 24))) {
        throw std::invalid_argument("unsupported sector layout");
    }
    // Logical sectors: 0..15 system area, 16 primary volume descriptor, 17 terminator, 18.. root.
    const std::uint32_t root_sector = 18;
    std::vector<unsigned char> root;
    auto append_record = [&root](const std::vector<unsigned char>& rec) {
        const std::size_t in_sector = root.size() % kUser;
        // A directory record may not cross a sector boundary. With 2,030 bytes used, a 46-byte
        // record does not fit, so 18 zeros are added and it starts at 2,048. root_record_offset
        // relies on those zeros to skip ahead.
        if (in_sector + rec.size() > kUser) root.resize(root.size() + (kUser - in_sector), 0);
        root.insert(root.end(), rec.begin(), rec.end());
    };
    // First pass with placeholder sectors to learn the directory's size.
    std::vector<std::vector<unsigned char>> records;
    // Sector and size fields have a fixed width, so record lengths depend on the names alone and
    // the second pass gives the same layout.
    records.push_back(dir_record(std::string(1, '\0'), root_sector, 0, true));
    records.push_back(dir_record(std::string(1, '\1'), root_sector, 0, true));
    for (const auto& f : spec.files) records.push_back(dir_record(f.name, 0, 0, false));
    for (const auto& r : records) append_record(r);
    const std::uint32_t root_sectors = static_cast<std::uint32_t>((root.size() + kUser - 1) / kUser);
    const std::uint32_t root_size = root_sectors * kUser;

    IsoImage img;
    img.sector_size = spec.sector_size;
    img.data_offset = spec.data_offset;
    img.root_sector = root_sector;
    img.root_size = root_size;
    std::uint32_t next = root_sector + root_sectors;
    for (const auto& f : spec.files) {
        img.files.push_back({f.name, next, static_cast<std::uint32_t>(f.data.size())});
        // Rounds up to whole sectors: 2,049 bytes take two. An empty file takes none, so the next
        // file gets the same sector number.
        next += static_cast<std::uint32_t>((f.data.size() + kUser - 1) / kUser);
    }
    const std::uint32_t total_sectors = next;

    // Second pass with the real records.
    root.clear();
    append_record(dir_record(std::string(1, '\0'), root_sector, root_size, true));
    append_record(dir_record(std::string(1, '\1'), root_sector, root_size, true));
    for (const auto& p : img.files) append_record(dir_record(p.name, p.sector, p.size, false));
    root.resize(root_size, 0);

    // User data of every logical sector, then laid out in the chosen sector format.
    std::vector<unsigned char> user(std::size_t(total_sectors) * kUser, 0);
    unsigned char* pvd = &user[16 * kUser];
    pvd[0] = 1;
    std::memcpy(pvd + 1, "CD001", 5);
    pvd[6] = 1;
    // The system and volume names are 32 bytes each and padded with spaces, so both are blanked
    // before the text is copied; a longer volume name is cut.
    std::memset(pvd + 8, ' ', 64);
    std::memcpy(pvd + 8, "PLAYSTATION", 11);
    std::memcpy(pvd + 40, spec.volume.data(), std::min<std::size_t>(spec.volume.size(), 32));
    put_both32(pvd + 80, total_sectors);
    const auto root_rec = dir_record(std::string(1, '\0'), root_sector, root_size, true);
    // The descriptor's field for the root record is 34 bytes, exactly the length of a record with
    // a one-byte name.
    std::memcpy(pvd + 156, root_rec.data(), 34);
    unsigned char* term = &user[17 * kUser];
    term[0] = 255;
    std::memcpy(term + 1, "CD001", 5);
    term[6] = 1;
    std::memcpy(&user[std::size_t(root_sector) * kUser], root.data(), root.size());
    for (std::size_t i = 0; i < spec.files.size(); ++i) {
        const auto& d = spec.files[i].data;
        // An empty last file is placed at total_sectors, one past the buffer, so it must not be
        // indexed.
        if (!d.empty()) std::memcpy(&user[std::size_t(img.files[i].sector) * kUser], d.data(), d.size());
    }

    if (spec.sector_size == kUser) {
        img.bytes = std::move(user);
        return img;
    }
    img.bytes.assign(std::size_t(total_sectors) * spec.sector_size, 0);
    for (std::uint32_t s = 0; s < total_sectors; ++s) {
        unsigned char* raw = &img.bytes[std::size_t(s) * spec.sector_size];
        // The 12-byte sync pattern of a raw sector: 00, ten times FF, 00.
        raw[0] = 0;
        std::memset(raw + 1, 0xFF, 10);
        raw[11] = 0;
        // Addresses start 150 sectors, or two seconds, before logical sector 0. Sector 16 is 166,
        // so minute 0, second 2, frame 16, written as 00 02 16 in hex.
        const std::uint32_t lba = s + 150;  // MSF address of the sector, in BCD
        auto bcd = [](std::uint32_t v) { return static_cast<unsigned char>(((v / 10) << 4) | (v % 10)); };
        raw[12] = bcd(lba / 75 / 60);
        raw[13] = bcd(lba / 75 % 60);
        raw[14] = bcd(lba % 75);
        raw[15] = spec.data_offset == 16 ? 1 : 2;
        // The four subheader bytes are stored twice, at 16 and 20, so the submode byte is set in
        // both copies.
        if (spec.data_offset == 24) raw[18] = raw[22] = 0x08;  // subheader: data, Form 1
        std::memcpy(raw + spec.data_offset, &user[std::size_t(s) * kUser], kUser);
    }
    return img;
}

// Goes through the logical sector because raw sectors leave gaps in a file's data: byte 3,000 is
// byte 952 of its second sector. The byte is not checked against the file's size, and the first
// file of that name is used.
std::uint64_t IsoImage::file_byte_offset(const std::string& name, std::uint32_t byte) const {
    for (const auto& p : files) {
        if (p.name == name) return offset_of(p.sector + byte / kUser, byte % kUser);
    }
    throw std::invalid_argument("no such file in the image: " + name);
}

// Walks the directory in the image's bytes, not the files list, so it sees changes made to them.
// The name must match in full, with any version suffix such as ";1".
std::uint64_t IsoImage::root_record_offset(const std::string& name) const {
    for (std::uint32_t pos = 0; pos < root_size;) {
        const std::uint64_t off = offset_of(root_sector + pos / kUser, pos % kUser);
        const unsigned len = bytes[off];
        // A zero length means the rest of this sector is padding; the next record can only start
        // at the next sector.
        if (len == 0) {
            pos = (pos / kUser + 1) * kUser;
            continue;
        }
        const unsigned name_len = bytes[off + 32];
        if (std::string(reinterpret_cast<const char*>(&bytes[off + 33]), name_len) == name) return off;
        pos += len;
    }
    throw std::invalid_argument("no such record in the image: " + name);
}

}  // namespace mr::test
