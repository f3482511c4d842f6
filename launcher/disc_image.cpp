/*
 * Checks that a disc image holds the supported game and copies the required files out of it into
 * the game data folder. The image is read as an ISO 9660 volume, from plain or raw sectors, and
 * just its root directory is listed. A check first looks for a manifest from an earlier finished
 * run and stops there if it still fits. Otherwise it identifies the disc by its boot file, then
 * copies and hashes file by file through temporary ".part" files, and writes the manifest last.
 * That order matters: a manifest stands for a complete set of files, so it is removed before
 * copying starts.
 */
#include "launcher/disc_image.hpp"

#include "common/file_replace.hpp"
#include "common/le_bytes.hpp"
#include "common/text.hpp"
#include "launcher/paths.hpp"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace mr {

namespace fs = std::filesystem;

const RetailFile retail_files[10] = {
    {"SLUS_907.41", 2'838'228, ""}, {"CDA.PAK", 245'806'000, ""}, {"SX_SOUND.BIN", 373'082'112, ""},
    {"VCINFO00.IK", 132'388, ""},   {"MV0.PSS", 734'887'940, ""}, {"MV1.PSS", 293'355'524, ""},
    {"MV2.PSS", 49'037'316, ""},    {"MV3.PSS", 49'135'620, ""},  {"MV4.PSS", 178'159'620, ""},
    {"MV5.PSS", 124'731'396, ""},
};

namespace {

constexpr std::uint32_t kUserBytes = 2048;
constexpr std::uint32_t kChunkSectors = 64;  // 128 KiB per read
constexpr std::string_view kManifestName = "disc_manifest.txt";
constexpr std::string_view kBootName = "SLUS_907.41";

struct Layout {
    std::uint32_t sector_size;
    std::uint32_t data_offset;
};
// The ways a 2048-byte data sector can lie in the image: alone, or inside a raw 2352-byte sector
// after 16 bytes (sync and header) or 24 bytes (a subheader as well).
constexpr Layout kLayouts[] = {{2048, 0}, {2352, 16}, {2352, 24}};

// Converts ASCII letters alone, so the result does not depend on the locale and bytes of
// multi-byte characters stay as they are.
char ascii_lower_char(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower_char(a[i]) != ascii_lower_char(b[i])) return false;
    }
    return true;
}

std::wstring widen(std::string_view utf8) { return utf8_to_utf16(utf8); }

DiscCheckResult rejected(std::wstring text) { return {false, std::move(text)}; }
DiscCheckResult rejected(std::string_view utf8) { return {false, widen(utf8)}; }

std::wstring cannot_write_text(const fs::path& folder) {
    return L"Cannot write the game data folder:\r\n" + from_fs_path(folder);
}

}  // namespace

// Returns an empty string on success and an error text otherwise. The entries, the label and the
// stream are reset first, so one object can open several images in turn, and pointers from an
// earlier find() become invalid.
std::string DiscImage::open(const fs::path& path) {
    entries_.clear();
    volume_label_.clear();
    file_.close();
    file_.clear();
    // Unbuffered: every read is one request at its own offset (raw images are read one sector at
    // a time, and a buffer would only copy each byte twice).
    file_.rdbuf()->pubsetbuf(nullptr, 0);
    file_.open(path, std::ios::binary | std::ios::in);
    if (!file_.is_open()) return std::string(kCannotOpenText);

    unsigned char pvd[kUserBytes];
    bool found = false;
    // The volume descriptor is in sector 16, so the three layouts look at offsets 32768, 37648 and
    // 37656. The first one that shows type 1 and "CD001" decides how the sectors are read from
    // then on.
    for (const Layout& layout : kLayouts) {
        if (read_at(std::uint64_t(16) * layout.sector_size + layout.data_offset, pvd, sizeof pvd) &&
            pvd[0] == 1 && std::string_view(reinterpret_cast<const char*>(pvd + 1), 5) == "CD001") {
            sector_size_ = layout.sector_size;
            data_offset_ = layout.data_offset;
            found = true;
            break;
        }
    }
    if (!found) return std::string(kNoIsoText);

    // The label is a 32-byte field padded with spaces, which are cut off here.
    std::string label(reinterpret_cast<const char*>(pvd + 40), 32);
    while (!label.empty() && label.back() == ' ') label.pop_back();
    volume_label_ = std::move(label);

    // The descriptor embeds the root directory's own record at byte 156. ISO 9660 stores these
    // numbers little-endian first and then big-endian, so reading the first four bytes is enough.
    const std::uint32_t root_sector = load_le32(pvd + 156 + 2);
    const std::uint32_t root_size = load_le32(pvd + 156 + 10);
    // The size comes from the image, so it is bounded before it decides how much memory is
    // allocated.
    if (root_size > kMaxRootDirectoryBytes) return std::string(kRootDamagedText);
    // Rounded up to whole sectors: 3000 bytes become 4096, read as two sectors.
    const std::uint32_t size = (root_size + kUserBytes - 1) / kUserBytes * kUserBytes;
    std::vector<unsigned char> dir(size);
    // Sector by sector, because in raw images the user data of neighbouring sectors is not
    // contiguous.
    for (std::uint32_t i = 0; i < size / kUserBytes; ++i) {
        if (!read_at(sector_offset(std::uint64_t(root_sector) + i), dir.data() + std::size_t(i) * kUserBytes,
                     kUserBytes)) {
            return std::string(kRootDamagedText);
        }
    }

    std::uint32_t pos = 0;
    while (pos < size) {
        const unsigned char* rec = dir.data() + pos;
        const std::uint32_t len = rec[0];
        // Directory records do not cross a sector boundary. A zero length marks unused space, so
        // reading resumes at the next sector: from position 2000 it goes on at 2048.
        if (len == 0) {
            pos = (pos / kUserBytes + 1) * kUserBytes;
            continue;
        }
        // A record has 33 fixed bytes and at least one name byte. One that is shorter or runs past
        // the buffer ends the listing, and the entries found so far are kept. The test also has to
        // come before the fixed fields are read.
        if (pos + len > size || len < 34) break;
        const std::uint32_t name_len = rec[32];
        // A name that runs past its own record means the directory is damaged.
        if (33 + name_len > len) {
            entries_.clear();
            return std::string(kRootDamagedText);
        }
        // Flag bit 2 marks a directory. Skipping those also drops the root's entries for itself
        // and its parent.
        if (!(rec[25] & 2)) {
            std::string name(reinterpret_cast<const char*>(rec + 33), name_len);
            // Cuts the version suffix, so "SYSTEM.CNF;1" is listed as "SYSTEM.CNF".
            if (const auto semi = name.find(';'); semi != std::string::npos) name.resize(semi);
            entries_.push_back({std::move(name), load_le32(rec + 2), load_le32(rec + 10)});
        }
        pos += len;
    }
    return {};
}

// Reads at a byte offset of the image file, sector headers included; callers convert sector
// numbers first. A short read counts as failure, though the buffer may already be partly
// overwritten.
bool DiscImage::read_at(std::uint64_t offset, void* buffer, std::size_t count) {
    if (!file_.is_open()) return false;
    // An earlier short read leaves the stream's fail bit set, which would make the seek fail.
    file_.clear();
    if (!file_.seekg(static_cast<std::streamoff>(offset), std::ios::beg)) return false;
    file_.read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
    return static_cast<std::size_t>(file_.gcount()) == count;
}

// Returns a pointer into the entry list, valid until the image is opened again, or null. If a name
// occurs twice, the first entry wins.
const DiscEntry* DiscImage::find(std::string_view name) const {
    for (const auto& e : entries_) {
        if (equal_ignoring_ascii_case(e.name, name)) return &e;
    }
    return nullptr;
}

// Takes what follows the device prefix up to a semicolon or line end: "BOOT2 =
// cdrom0:\SLUS_907.41;1" gives "SLUS_907.41". Without the prefix the result is empty; without a
// terminator the name runs to the end of the text.
std::string boot_file_name(std::string_view text) {
    constexpr std::string_view kDevice = "cdrom0:\\";
    if (text.size() < 8) return {};
    const auto at = text.find(kDevice);
    if (at == std::string_view::npos) return {};
    const auto rest = text.substr(at + kDevice.size());
    return std::string(rest.substr(0, rest.find_first_of(";\r\n")));
}

std::wstring format_image_signature(std::wstring_view path, std::uint64_t size, std::uint64_t filetime) {
    char buf[64];
    // The file time is printed as two 32-bit halves because unsigned long has 32 bits on Windows.
    // Size 4096 with time 0x01DA000000000010 gives "4096 01DA000000000010". The longest result, 37
    // characters, fits the buffer.
    std::snprintf(buf, sizeof buf, "%llu %08lX%08lX", static_cast<unsigned long long>(size),
                  static_cast<unsigned long>(filetime >> 32),
                  static_cast<unsigned long>(filetime & 0xFFFFFFFFu));
    return std::wstring(path) + L" | " + widen(buf);
}

// The quick test for an earlier finished check. It compares the manifest's first line with the
// image's present signature and the game data files with their expected sizes; contents are not
// hashed again.
bool disc_manifest_matches(const fs::path& image, const DiscCheckSetup& setup) {
    std::string line;
    {
        std::ifstream in(setup.game_data_folder / kManifestName, std::ios::binary);
        if (in) std::getline(in, line);
    }
    // The manifest is written with CR LF and read in binary mode, so getline leaves the CR in
    // place.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::wstring signature = setup.signature ? setup.signature(image) : std::wstring();
    // An empty signature matches no manifest, which forces the full check.
    if (signature.empty() || line != "verified " + utf16_to_utf8(signature)) return false;
    for (const RetailFile& f : setup.files) {
        std::error_code ec;
        const auto p = setup.game_data_folder / fs::path(std::string(f.name));
        if (!fs::is_regular_file(p, ec) || fs::file_size(p, ec) != f.size || ec) return false;
    }
    return true;
}

// Runs the stages in order and returns at the first problem. Everything up to the boot file test
// just reads, so an unsupported disc leaves the existing game data and manifest untouched.
DiscCheckResult check_disc_image(const fs::path& image, const DiscCheckSetup& setup) {
    auto status = [&setup](const std::wstring& text, int kind) {
        if (setup.status) setup.status(text, kind);
    };
    if (disc_manifest_matches(image, setup)) return {true, std::wstring(kDiscVerifiedText)};

    DiscImage disc;
    if (std::string error = disc.open(image); !error.empty()) return rejected(error);

    const DiscEntry* cnf = disc.find("SYSTEM.CNF");
    if (!cnf) return rejected(L"This is not a PlayStation 2 game disc (SYSTEM.CNF is missing).");
    unsigned char cnf_sector[kUserBytes];
    // SYSTEM.CNF has to fit in one sector. The whole sector is read, but just the file's own bytes
    // are parsed below.
    if (cnf->size > kUserBytes ||
        !disc.read_at(disc.sector_offset(cnf->first_sector), cnf_sector, kUserBytes)) {
        return rejected(L"The disc image is damaged (SYSTEM.CNF cannot be read).");
    }
    const std::string boot =
        boot_file_name(std::string_view(reinterpret_cast<const char*>(cnf_sector), cnf->size));
    if (!equal_ignoring_ascii_case(boot, kBootName)) {
        return rejected(
            L"This disc is not supported.\r\nFound: " + (boot.empty() ? L"(no boot file)" : widen(boot)) +
            L" (volume " + widen(disc.volume_label()) +
            L").\r\nOnly the US release of Vantframe Tarvel: Morvex Ridge (SLUS-90741) is supported.");
    }

    const fs::path& folder = setup.game_data_folder;
    {
        std::error_code ec;
        fs::create_directories(folder, ec);
        // A manifest vouches only for files that one finished check wrote: it goes before the
        // first file is replaced, so a check that fails part-way leaves none behind.
        fs::remove(folder / kManifestName, ec);
        if (ec) return rejected(cannot_write_text(folder));
    }
    std::uint64_t total = 0;
    for (const RetailFile& f : setup.files) total += f.size;
    std::uint64_t done = 0;
    std::vector<unsigned char> buffer(std::size_t(kChunkSectors) * kUserBytes);
    std::vector<std::string> digests;

    for (const RetailFile& f : setup.files) {
        const std::wstring name = widen(f.name);
        const DiscEntry* entry = disc.find(f.name);
        // Tested before the part file is created. Files finished earlier in the loop stay in the
        // folder, but without a manifest they do not pass as verified.
        if (!entry || entry->size != f.size) {
            return rejected(L"This copy of the disc does not match the retail release (" + name +
                            L" is missing or has the wrong size).\r\nPlease make a fresh copy of your disc.");
        }
        status(L"Checking and preparing game data (one time only)...\r\n" + name, 0);

        const fs::path final_path = folder / fs::path(std::string(f.name));
        // The copy goes to a neighbouring ".part" file, so an existing final file survives until
        // the new copy is complete and checked.
        fs::path part_path = final_path;
        part_path += ".part";
        std::ofstream out(part_path, std::ios::binary | std::ios::out | std::ios::trunc);
        if (!out.is_open()) return rejected(cannot_write_text(folder));

        std::unique_ptr<ContentHasher> hasher = setup.make_hasher();
        std::uint64_t remaining = f.size;
        std::uint64_t sector = entry->first_sector;
        bool failed = false;
        bool stopped = false;
        while (remaining > 0) {
            // Asked once per chunk, so a stop takes effect after at most 128 KiB more.
            if (setup.stop_requested && setup.stop_requested()) {
                stopped = true;
                break;
            }
            // With 5000 bytes remaining this gives 3 sectors; larger remainders are capped at 64.
            const std::uint32_t count = static_cast<std::uint32_t>(
                std::min<std::uint64_t>((remaining + kUserBytes - 1) / kUserBytes, kChunkSectors));
            bool read_ok = true;
            // Plain images allow one read for the whole chunk. Raw ones need a read per sector,
            // which leaves out the bytes around the user data.
            if (disc.sector_size() == kUserBytes) {
                read_ok = disc.read_at(sector * kUserBytes, buffer.data(), std::size_t(count) * kUserBytes);
            } else {
                for (std::uint32_t i = 0; i < count && read_ok; ++i) {
                    read_ok = disc.read_at(disc.sector_offset(sector + i),
                                           buffer.data() + std::size_t(i) * kUserBytes, kUserBytes);
                }
            }
            // The last sector is usually not full: of 3 sectors (6144 bytes) with 5000 remaining,
            // 5000 bytes are used, so the padding is neither hashed nor written.
            const std::size_t n = static_cast<std::size_t>(
                std::min<std::uint64_t>(std::uint64_t(count) * kUserBytes, remaining));
            hasher->update(buffer.data(), n);
            bool write_ok = false;
            if (read_ok) {
                out.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(n));
                write_ok = out.good();
            }
            done += n;
            // Progress is in thousandths over the whole set of files, not per file.
            if (setup.progress && total > 0) setup.progress(static_cast<unsigned>(done * 1000 / total));
            if (!read_ok || !write_ok) {
                failed = true;
                break;
            }
            remaining -= n;
            sector += count;
        }
        out.close();
        // Closing writes out buffered data, so a full drive may first show up here. It has to be
        // noticed before the file is renamed.
        if (out.fail()) failed = true;
        std::error_code ec;
        if (stopped) {
            // A stop requested by the user comes back with no error text and the result's third
            // member set, which tells it apart from a rejection.
            fs::remove(part_path, ec);
            return {false, std::wstring(), true};
        }
        std::string digest = hasher->finish_hex();
        // A digest that could not be computed is a failed read, never a digest to record.
        if (digest.empty()) failed = true;
        if (failed) {
            fs::remove(part_path, ec);
            return rejected(L"Reading the disc image failed (" + name +
                            L"). The file may be damaged or the drive full.");
        }
        // A row with a reference digest must match it exactly, letter case included; a row without
        // one skips this comparison.
        if (!f.sha256.empty() && digest != f.sha256) {
            fs::remove(part_path, ec);
            return rejected(
                L"This copy of the disc does not match the retail release (" + name +
                L" differs).\r\nModified or damaged images are not supported. Please make a fresh "
                L"copy of your disc.");
        }
        fs::rename(part_path, final_path, ec);
        if (ec) return rejected(cannot_write_text(folder));
        // A row without a reference digest records the digest computed here.
        digests.push_back(f.sha256.empty() ? std::move(digest) : std::string(f.sha256));
    }

    // The first line must stay in the exact form that disc_manifest_matches builds, or every start
    // would repeat the full copy.
    std::string manifest =
        "verified " + utf16_to_utf8(setup.signature ? setup.signature(image) : std::wstring()) + "\r\n";
    for (std::size_t i = 0; i < setup.files.size(); ++i) {
        const RetailFile& f = setup.files[i];
        // Digest i belongs to file i: each pass of the copy loop either adds one digest or leaves
        // the function.
        manifest += std::string(f.name) + " " + std::to_string(f.size) + " " + digests[i] + "\r\n";
    }
    // Written beside and renamed into place: a full or unwritable folder leaves no empty or cut
    // manifest that a later start would refuse, and the check reports that it failed.
    if (!write_file_replacing(folder / kManifestName, manifest)) return rejected(cannot_write_text(folder));
    return {true, std::wstring(kDiscVerifiedText)};
}

}  // namespace mr
