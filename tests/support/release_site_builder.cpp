/*
 * Makes release archives, their checksums and the JSON that lists them, and lays them out as files
 * below a root folder. One version string runs through it all: it names the tag, the archive, the
 * archive's top folder and the download URLs, so these agree with each other. Writing a release
 * returns its list entry but does not touch the list; the caller collects the entries, turns them
 * into JSON and writes that as a separate step.
 */
#include "tests/support/release_site_builder.hpp"

#include <array>
#include <cstdio>
#include <fstream>

namespace mr::test {

namespace {

constexpr std::array<std::uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must be 1 to 31: with 0 or 32 one of the two shifts would be by the full width, which is
// undefined.
std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Escapes only quotes and backslashes; control characters go through unchanged, so the text must
// not hold any if the JSON is to parse.
std::string json_string(std::string_view s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string reference_sha256(std::string_view bytes) {
    std::uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::string m(bytes);
    // Taken from the input's own size, before padding makes m longer.
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
    // One 0x80 byte, zeros up to 56 modulo 64, then the bit count in eight big-endian bytes make m
    // a whole number of 64-byte blocks. An input of 55 bytes still fits one block; 56 bytes need
    // two.
    m += static_cast<char>(0x80);
    while (m.size() % 64 != 56) m += '\0';
    for (int i = 7; i >= 0; --i) m += static_cast<char>(bits >> (8 * i));
    for (std::size_t block = 0; block < m.size(); block += 64) {
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i) {
            // Read as unsigned char, since a plain char of 0x80 or more could be negative and
            // would spoil the upper bits of the word.
            const auto* p = reinterpret_cast<const unsigned char*>(m.data() + block + 4 * i);
            w[i] =
                (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
        }
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        // The eighth working word is called k because h is the running hash. Sums wrap modulo
        // 2^32, as the algorithm requires.
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t t1 =
                k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
            const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            // The words move down from last to first, so each is read before it is overwritten; e
            // must take d before d takes c.
            k = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += k;
    }
    char hex[65];
    // Each call writes eight digits and a terminating null that the next call overwrites. The last
    // null lands in hex[64], hence the 65 bytes.
    for (int i = 0; i < 8; ++i) std::snprintf(hex + 8 * i, 9, "%08x", h[i]);
    return std::string(hex, 64);
}

std::vector<std::pair<std::string, std::string>> release_archive_files(std::string_view version,
                                                                       std::size_t padding) {
    return {
        {"VERSION.txt", "Tarvel Morvex Ridge Reworked\r\nVersion: " + std::string(version) + "\r\n"},
        {"mr_view.exe", "MZ game " + std::string(version) + std::string(padding, 'g')},
        {"MorvexRidgeLauncher.exe", "MZ launcher " + std::string(version)},
        {"MorvexRidgeUpdater.exe", "MZ updater " + std::string(version)},
        {"README.txt", "Read me.\r\n"},
    };
}

Bytes release_archive(std::string_view version, std::size_t padding) {
    std::vector<ZipMember> members;
    const std::string top = "Tarvel-Morvex-Ridge-Reworked-" + std::string(version) + "/";
    // The folder gets an entry of its own ahead of its files; the trailing slash is what marks a
    // directory in a ZIP.
    members.push_back({top, "", 0});
    for (const auto& [name, data] : release_archive_files(version, padding))
        members.push_back({top + name, data, 8});
    return build_zip(members);
}

// The size is inserted without quotes, exactly as the caller spelled it, so a test can also put
// something other than a number there. An asset without a digest gets no digest key at all, rather
// than an empty one.
std::string release_list_json(const std::vector<SiteRelease>& releases) {
    std::string out = "[";
    for (std::size_t i = 0; i < releases.size(); ++i) {
        const SiteRelease& r = releases[i];
        if (i > 0) out += ",";
        out += "{\"tag_name\":" + json_string(r.tag) + ",\"name\":" + json_string(r.name) +
               ",\"html_url\":" + json_string(r.html_url) +
               ",\"prerelease\":" + (r.prerelease ? "true" : "false") +
               ",\"draft\":" + (r.draft ? "true" : "false") + ",\"assets\":[";
        for (std::size_t j = 0; j < r.assets.size(); ++j) {
            const SiteAsset& a = r.assets[j];
            if (j > 0) out += ",";
            out += "{\"name\":" + json_string(a.name) + ",\"browser_download_url\":" + json_string(a.url) +
                   ",\"size\":" + a.size + ",\"state\":" + json_string(a.state);
            if (!a.digest.empty()) out += ",\"digest\":" + json_string(a.digest);
            out += "}";
        }
        out += "]}";
    }
    return out + "]";
}

std::string archive_name(std::string_view version) {
    return "Tarvel-Morvex-Ridge-Reworked-" + std::string(version) + ".zip";
}

bool write_bytes(const std::filesystem::path& path, std::string_view bytes) {
    std::error_code ec;
    // The error code is not looked at: if the folder is still missing, the file does not open and
    // the stream state makes the result false.
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

SiteRelease write_site_release_files(const std::filesystem::path& root, std::string_view base_url,
                                     std::string_view version, std::string_view archive,
                                     std::string_view sums, bool prerelease) {
    const std::string name = archive_name(version);
    const std::string tag = "v" + std::string(version);
    // The folders mirror the URLs built below: version 1.2.0 lies in dl/v1.2.0/ under root and is
    // linked as base_url + "/dl/v1.2.0/", so base_url must have no trailing slash.
    write_bytes(root / "dl" / tag / name, archive);
    write_bytes(root / "dl" / tag / "SHA256SUMS.txt", sums);
    SiteRelease r;
    r.tag = tag;
    r.name = "Release " + std::string(version);
    r.html_url = std::string(base_url) + "/releases/tag/" + tag;
    r.prerelease = prerelease;
    const std::string dl = std::string(base_url) + "/dl/" + tag + "/";
    // Size and digest come from the bytes passed in, but the text of sums is not compared with the
    // archive, so a caller can set up a release whose checksum list does not match.
    r.assets.push_back({"SHA256SUMS.txt", dl + "SHA256SUMS.txt", "sha256:" + reference_sha256(sums),
                        std::to_string(sums.size())});
    r.assets.push_back(
        {name, dl + name, "sha256:" + reference_sha256(archive), std::to_string(archive.size())});
    return r;
}

SiteRelease write_site_release(const std::filesystem::path& root, std::string_view base_url,
                               std::string_view version, bool prerelease, std::size_t padding) {
    const Bytes zip = release_archive(version, padding);
    const std::string zip_text(zip.begin(), zip.end());
    // The line form of sha256sum: digest, two spaces, file name, newline.
    const std::string sums = reference_sha256(zip_text) + "  " + archive_name(version) + "\n";
    return write_site_release_files(root, base_url, version, zip_text, sums, prerelease);
}

void write_release_list(const std::filesystem::path& root, std::string_view repository,
                        std::string_view json) {
    // The slash in an owner/name repository makes two folder levels, and "releases" is a file
    // without extension inside them. The repository must not start with a slash, because joining
    // an absolute path would drop root. A second call for the same repository replaces the list.
    write_bytes(root / "repos" / std::filesystem::path(std::string(repository)) / "releases", json);
}

}  // namespace mr::test
