#pragma once
// Test fixtures for the update client: a release archive as the release archive reader accepts
// it, the release list's JSON, and a whole release site (list, checksum list, archive) written into
// a folder that the loopback release server (release_server.py) serves. SHA-256 is computed here
// by a plain reference implementation, independent of the code under test.

#include "tests/support/zip_builder.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mr::test {

// SHA-256 of bytes as 64 lower-case hexadecimal digits.
std::string reference_sha256(std::string_view bytes);

// A release archive: one top folder holding VERSION.txt ("Version: " + version), the three
// programs (small stand-ins) and a read-me. `padding` adds that many bytes to the game program.
Bytes release_archive(std::string_view version, std::size_t padding = 0);
// The names and contents of the files that `release_archive` puts into the stage.
std::vector<std::pair<std::string, std::string>> release_archive_files(std::string_view version,
                                                                       std::size_t padding = 0);

struct SiteAsset {
    std::string name;
    std::string url;
    std::string digest;      // "sha256:..." or empty
    std::string size = "0";  // the JSON text of "size"
    std::string state = "uploaded";
};

struct SiteRelease {
    std::string tag;
    std::string name;
    std::string html_url;
    bool prerelease = false;
    bool draft = false;
    std::vector<SiteAsset> assets;
};

std::string release_list_json(const std::vector<SiteRelease>& releases);

// "Tarvel-Morvex-Ridge-Reworked-" + version + ".zip".
std::string archive_name(std::string_view version);

// Writes, below `root`: "dl/<tag>/" + the archive and SHA256SUMS.txt of a release of `version`,
// and returns its list entry (assets with their URLs below `base_url`, sizes and digests).
SiteRelease write_site_release(const std::filesystem::path& root, std::string_view base_url,
                               std::string_view version, bool prerelease = false, std::size_t padding = 0);

// The same for a release whose archive and checksum list exist already (a package the build made):
// both are written below "dl/<tag>/" as they are.
SiteRelease write_site_release_files(const std::filesystem::path& root, std::string_view base_url,
                                     std::string_view version, std::string_view archive,
                                     std::string_view sums, bool prerelease = false);

// Writes the release list of `repository` (owner/name) as the server serves it for the list
// request.
void write_release_list(const std::filesystem::path& root, std::string_view repository,
                        std::string_view json);

// Writes a file, creating its folders; false when it cannot be written.
bool write_bytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace mr::test
