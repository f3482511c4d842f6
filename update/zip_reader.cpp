/*
 * Turns a downloaded ZIP archive into a flat stage folder. The archive is read into memory whole,
 * its central directory becomes a list of `ZipEntry`, and the names are filtered and checked
 * before any data is unpacked. Each staged member is then decoded into a `Member` buffer and
 * checked against its CRC-32, and the version file is compared with the expected release. Disk
 * writes begin after all of that has passed, so a refused archive has written nothing.
 * `cd_offset`, found while reading the directory, is passed on to the decoder as the upper limit
 * for member data.
 */
#include "update/zip_reader.hpp"

#include "common/crc32.hpp"
#include "common/file_bytes.hpp"
#include "common/file_replace.hpp"
#include "common/le_bytes.hpp"
#include "common/text.hpp"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>
#include <system_error>

#include "update/inflate.hpp"
#include "update/name_case.hpp"
#include "update/rules.hpp"

namespace fs = std::filesystem;

namespace mr::update {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndSize = 22;
// The end record is 22 fixed bytes plus a trailing comment whose length is a 16-bit field, so it
// begins at most 22 + 65535 = 65557 bytes before the end of the file.
constexpr std::size_t kEndSearch = 22 + 65535;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;

// One unpacked file, held in memory until every member has been decoded and the version has been
// checked.
struct Member {
    std::string name;  // relative name in the stage folder
    std::vector<std::uint8_t> bytes;
};

bool is_blank_or_tab(char c) { return c == ' ' || c == '\t'; }

// Reads the central directory into `entries`; the first failing check decides the text.
bool read_directory(const std::vector<std::uint8_t>& zip, std::vector<ZipEntry>& entries,
                    std::uint32_t& cd_offset, std::string& error) {
    const std::size_t size = zip.size();
    if (size < kEndSize) {
        error = "the download is not a ZIP archive";
        return false;
    }
    // The search runs backwards from the last place where a record fits. For a file of 100000
    // bytes it starts at 99978 and gives up after 34443; for one of exactly 22 bytes both limits
    // are 0 and one position is tried.
    const std::size_t lowest = size > kEndSearch ? size - kEndSearch : 0;
    std::size_t end_pos = size - kEndSize;
    bool found = false;
    for (;;) {
        if (load_le32(zip.data() + end_pos) == kEndSignature) {
            found = true;
            break;
        }
        // The test comes before the decrement because `end_pos` is unsigned: with `lowest` at 0,
        // one more step would wrap around.
        if (end_pos == lowest) break;
        --end_pos;
    }
    if (!found) {
        error = "the download is not a ZIP archive (or it is incomplete)";
        return false;
    }
    const std::uint8_t* end = zip.data() + end_pos;
    const std::uint16_t this_disk = load_le16(end + 4);
    const std::uint16_t cd_disk = load_le16(end + 6);
    const std::uint16_t disk_entries = load_le16(end + 8);
    const std::uint16_t total = load_le16(end + 10);
    const std::uint32_t cd_size = load_le32(end + 12);
    cd_offset = load_le32(end + 16);
    // The sum is formed in 64 bits, as two 32-bit fields could wrap and pass the test. It keeps
    // `cd_offset` at or below `end_pos`, and `decode_member` relies on that to stay inside the
    // buffer. The all-ones values are ZIP64 markers, not real counts or offsets.
    if (this_disk != 0 || cd_disk != 0 || disk_entries != total || total == 0xFFFF ||
        cd_offset == 0xFFFFFFFFu || std::uint64_t{cd_offset} + cd_size > end_pos) {
        error = "the archive's directory is damaged or uses an unsupported format";
        return false;
    }

    std::uint64_t pos = cd_offset;
    std::uint64_t unpacked_total = 0;
    entries.clear();
    entries.reserve(total);
    for (std::uint32_t i = 0; i < total; ++i) {
        // `pos` is 64 bits wide and was checked against `end_pos` at the end of the previous
        // round, so the addition cannot wrap. The length test must come first: the signature and
        // the fixed fields below are read without further checks.
        if (pos + kCentralSize > end_pos || load_le32(zip.data() + pos) != kCentralSignature) {
            error = "the archive's directory is damaged";
            return false;
        }
        const std::uint8_t* h = zip.data() + pos;
        const std::uint16_t flags = load_le16(h + 8);
        ZipEntry e;
        e.method = load_le16(h + 10);
        e.crc32 = load_le32(h + 16);
        e.compressed_size = load_le32(h + 20);
        e.uncompressed_size = load_le32(h + 24);
        const std::uint16_t name_length = load_le16(h + 28);
        const std::uint16_t extra_length = load_le16(h + 30);
        const std::uint16_t comment_length = load_le16(h + 32);
        e.local_header_offset = load_le32(h + 42);
        // Three variable parts follow the 46 fixed bytes. With a name of 12, an extra field of 4
        // and no comment, the next header is 62 bytes further on. The check below must precede the
        // use of the name, which lies in this range.
        const std::uint64_t next = pos + kCentralSize + name_length + extra_length + comment_length;
        if (next > end_pos) {
            error = "the archive's directory is damaged";
            return false;
        }
        if (flags & 1) {
            error = "the archive is encrypted";
            return false;
        }
        // In ZIP64 these values mean that the real number is in the extra field, which is not read
        // here.
        if (e.compressed_size == 0xFFFFFFFFu || e.uncompressed_size == 0xFFFFFFFFu ||
            e.local_header_offset == 0xFFFFFFFFu) {
            error = "the archive uses an unsupported format (ZIP64)";
            return false;
        }
        const std::string_view raw(reinterpret_cast<const char*>(h + kCentralSize), name_length);
        if (name_length == 0 || name_length > 400 || raw.find('\0') != std::string_view::npos) {
            error = "the archive holds an invalid name";
            return false;
        }
        e.name.assign(raw);
        // Backslashes are folded before the path checks, so that "..\x" is judged as "../x" and a
        // name ending in a backslash counts as a folder.
        for (char& c : e.name) {
            if (c == '\\') c = '/';
        }
        e.directory = e.name.back() == '/';
        // The colon test covers drive prefixes such as "C:" and also the "file:stream" form that
        // Windows file systems accept.
        if (e.name.front() == '/' || e.name.find(':') != std::string::npos) {
            error = "the archive holds an absolute path: " + e.name;
            return false;
        }
        for (const char c : e.name) {
            if (static_cast<unsigned char>(c) < 0x20) {
                error = "the archive holds an invalid name";
                return false;
            }
        }
        // A folder's closing slash is cut off, since otherwise the loop below would see an empty
        // last part and refuse every folder entry.
        const std::string_view path =
            e.directory ? std::string_view(e.name).substr(0, e.name.size() - 1) : std::string_view(e.name);
        std::size_t start = 0;
        // Walks the parts between slashes. "a/../b" stops at "..", and "a//b" stops at the empty
        // part between the two slashes.
        for (;;) {
            const std::size_t slash = path.find('/', start);
            const std::string_view part =
                path.substr(start, slash == std::string_view::npos ? slash : slash - start);
            if (part.empty() || part == "." || part == "..") {
                error = "the archive holds an unsafe path: " + e.name;
                return false;
            }
            if (slash == std::string_view::npos) break;
            start = slash + 1;
        }
        if (!e.directory && e.method != 0 && e.method != 8) {
            error = "the archive uses an unsupported compression method";
            return false;
        }
        if (e.uncompressed_size > kMaxMemberBytes) {
            error = "the archive holds a file that is too large";
            return false;
        }
        // The sum uses the sizes the directory declares, before any memory is spent on unpacking.
        // Four members of 256 MiB reach the limit of 1 GiB exactly and pass; one byte more is
        // refused. `decode_member` later holds each member to its declared size.
        unpacked_total += e.uncompressed_size;
        if (unpacked_total > kMaxUnpackedBytes) {
            error = "the archive is too large";
            return false;
        }
        entries.push_back(std::move(e));
        pos = next;
    }
    return true;
}

// The text up to and including the first '/' shared by every name; empty when there is none.
std::string common_top_folder(const std::vector<ZipEntry>& entries) {
    // Folder entries take part too. "Game/" and "Game/a.exe" give "Game/", while a single name
    // without a slash, or with another first folder, gives an empty prefix, and names are then
    // taken as they stand.
    if (entries.empty()) return {};
    std::string prefix;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t slash = entries[i].name.find('/');
        if (slash == std::string::npos) return {};
        const std::string_view top(entries[i].name.data(), slash + 1);
        if (i == 0) {
            prefix.assign(top);
        } else if (top != prefix) {
            return {};
        }
    }
    return prefix;
}

// Unpacks one member into `out` and accepts it when its size and CRC-32 match the directory entry.
// The sizes and the checksum come from the central directory; the local header is used just to
// find the data.
bool decode_member(const std::vector<std::uint8_t>& zip, std::uint32_t cd_offset, const ZipEntry& e,
                   std::vector<std::uint8_t>& out, std::string& error) {
    // The parenthesis stays open here; each failure below adds its detail, if it has one, and
    // closes it.
    const std::string damaged = "the archive is damaged (" + e.name;
    const std::uint64_t header = e.local_header_offset;
    if (header + kLocalSize > zip.size() || load_le32(zip.data() + header) != kLocalSignature) {
        error = damaged + ")";
        return false;
    }
    // The local header has its own name and extra lengths, which may differ from those in the
    // directory, so the data start is computed from them. A header at 0 with a name of 10 and no
    // extra field puts the data at 40.
    const std::uint64_t data_start =
        header + kLocalSize + load_le16(zip.data() + header + 26) + load_le16(zip.data() + header + 28);
    // Member data must end before the central directory begins. As `cd_offset` lies inside the
    // file, this also bounds every read of `data`.
    if (data_start + e.compressed_size > cd_offset) {
        error = damaged + ")";
        return false;
    }
    const std::uint8_t* data = zip.data() + data_start;
    if (e.method == 0) {
        if (e.compressed_size != e.uncompressed_size) {
            error = damaged + ")";
            return false;
        }
        out.assign(data, data + e.compressed_size);
    } else {
        out.clear();
        out.reserve(e.uncompressed_size);
        InflateState state;
        inflate_init(state, data, e.compressed_size, out, e.uncompressed_size);
        if (!inflate_stream(state)) {
            error = damaged + ": the compressed data is damaged)";
            return false;
        }
        // A stream can end properly and still yield fewer bytes than declared.
        if (out.size() != e.uncompressed_size) {
            error = damaged + ": the unpacked size is wrong)";
            return false;
        }
    }
    if (crc32(out.data(), out.size(), 0) != e.crc32) {
        error = damaged + ": CRC-32 mismatch)";
        return false;
    }
    return true;
}

// Compares the version named inside the archive with the release that was asked for. The name is
// matched without regard to ASCII letter case, and the first match decides.
bool check_version_file(const std::vector<Member>& members, const ReleaseVersion& expected,
                        std::string& error) {
    for (const Member& m : members) {
        if (ascii_lower(m.name) != "version.txt") continue;
        const std::string_view text(reinterpret_cast<const char*>(m.bytes.data()), m.bytes.size());
        if (text.size() < 8) return true;
        const std::size_t at = text.find("Version:");
        if (at == std::string_view::npos) return true;
        // The 8 is the length of "Version:". From "Version: 1.4.0 " and a line end, the cut at the
        // line end and the two trimming loops leave "1.4.0". Without a line end the value runs to
        // the end of the text.
        std::string_view value = text.substr(at + 8);
        value = value.substr(0, value.find_first_of("\r\n"));
        while (!value.empty() && is_blank_or_tab(value.front())) value.remove_prefix(1);
        while (!value.empty() && is_blank_or_tab(value.back())) value.remove_suffix(1);
        const ReleaseVersion named = parse_version(value);
        if (!named.valid || named.compare(expected) != 0) {
            error = "the archive's VERSION.txt names " + std::string(value) + ", the release is " +
                    expected.to_string();
            return false;
        }
        return true;
    }
    return true;
}

// The stream is closed before the state is tested, because buffered bytes may not reach the file
// until then and a full disk can show up that late.
bool write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.close();
    return !file.fail();
}

}  // namespace

bool extract_release_archive(const std::wstring& archive, const std::wstring& stage,
                             const ReleaseVersion& expected, std::string& error) {
    std::vector<std::uint8_t> zip;
    if (read_whole_file(to_fs_path(archive), zip, kMaxArchiveBytes) != FileRead::ok) {
        error = "the download cannot be read";
        return false;
    }
    std::vector<ZipEntry> entries;
    std::uint32_t cd_offset = 0;
    if (!read_directory(zip, entries, cd_offset, error)) return false;

    const std::string prefix = common_top_folder(entries);
    std::set<std::string> staged_names;
    std::set<std::wstring> case_keys;
    // These point into `entries`, which must not grow or be reordered from here on.
    std::vector<const ZipEntry*> staged;
    for (const ZipEntry& e : entries) {
        if (e.directory) continue;
        const std::string relative = e.name.substr(prefix.size());
        if (relative.empty()) continue;
        // After the common folder is removed a name must be flat. With the prefix "Game/",
        // "Game/a.dll" becomes "a.dll", but "Game/data/a.dll" is refused.
        if (relative.find('/') != std::string::npos) {
            error =
                "the archive holds a file in a sub-folder (only the release folder's own files are "
                "installed): " +
                relative;
            return false;
        }
        if (!check_archive_entry_name(relative, error)) return false;
        // Two names that Windows takes for one (letter case, ASCII or not) would meet in one file.
        if (!case_keys.insert(file_name_case_key(relative)).second) {
            error = "the archive holds a file twice: " + relative;
            return false;
        }
        staged_names.insert(ascii_lower(relative));
        staged.push_back(&e);
    }
    // The set holds lower-case names, so the archive may spell these two in any ASCII letter case.
    if (staged_names.count("mr_view.exe") == 0 || staged_names.count("morvexridgelauncher.exe") == 0) {
        error = "the archive is not a game release (mr_view.exe or MorvexRidgeLauncher.exe is missing)";
        return false;
    }

    std::vector<Member> members;
    members.reserve(staged.size());
    for (const ZipEntry* e : staged) {
        Member m;
        m.name = e->name.substr(prefix.size());
        if (!decode_member(zip, cd_offset, *e, m.bytes, error)) return false;
        members.push_back(std::move(m));
    }
    if (!check_version_file(members, expected, error)) return false;

    const fs::path stage_path = to_fs_path(stage);
    std::error_code ec;
    // `symlink_status` does not follow links, so a link with a missing target counts as existing
    // too. Returning here leaves a folder that was there before untouched.
    if (fs::exists(fs::symlink_status(stage_path, ec))) {
        error = "the staging folder already exists";
        return false;
    }
    const bool created = fs::create_directories(stage_path, ec);
    // `create_directories` returns false without an error when the folder already exists. Testing
    // `created` as well refuses a folder that appeared since the check above, so the cleanup below
    // deals with a folder made by this call.
    if (!created || ec) {
        error = "cannot create the staging folder";
        return false;
    }

    std::vector<std::wstring> written;
    for (const Member& m : members) {
        const std::wstring target = from_fs_path(stage_path / to_fs_path(utf8_to_utf16(m.name)));
        // Each file is written under a ".part" name and then moved, so a final name does not
        // appear before its content is complete.
        const std::wstring part = target + L".part";
        if (!write_file(to_fs_path(part), m.bytes) || !move_new_file(to_fs_path(part), to_fs_path(target))) {
            // The part file may exist whether the write or the move failed, so it joins the list;
            // files must go before the folder that holds them.
            written.push_back(part);
            delete_files_then_folders(written, {stage});
            error = "cannot write the staging folder (disk full?)";
            return false;
        }
        written.push_back(target);
    }
    return true;
}

}  // namespace mr::update
