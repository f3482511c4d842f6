// Download, verification and staging of a release served by the loopback
// release server.
#include "loopback.hpp"

#include "tests/support/release_site_builder.hpp"
#include "tests/support/temp_dir.hpp"
#include "common/text.hpp"
#include "update/stage_digests.hpp"
#include "update/win/update_net.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace mr::test;
using mr::update::ReleaseInfo;

std::string base() { return server_url("http://127.0.0.1", "HTTP", ""); }

// Takes the site through its JSON list and the client's own parser, so the tests start from the
// data a real query would produce. When parsing yields no entry, a default ReleaseInfo is returned
// instead of indexing an empty list.
ReleaseInfo to_release(const SiteRelease& site) {
    std::vector<ReleaseInfo> list;
    std::string error;
    EXPECT_TRUE(mr::update::parse_release_list(release_list_json({site}), list, error)) << error;
    return list.empty() ? ReleaseInfo{} : list[0];
}

fs::path temp_path() {
    wchar_t buffer[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, buffer);
    return fs::path(buffer);
}

// Taken before and after a download, this set shows whether a temporary folder was left behind. It
// is empty when the temporary directory cannot be opened.
std::set<fs::path> update_folders() {
    std::set<fs::path> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(temp_path(), ec)) {
        if (e.path().filename().wstring().rfind(L"MorvexRidgeUpdate_", 0) == 0) found.insert(e.path());
    }
    return found;
}

TEST(DownloadAndStage, AGoodReleaseLeavesOnlyItsStage) {
    const std::string version = "1.0.1-rc7.2";
    const ReleaseInfo release = to_release(write_site_release(server_root(), base(), version, true, 200000));
    // The checks below read assets[1] as the archive, so its place is settled first.
    ASSERT_EQ(release.archive_index, 1);
    std::wstring temp, stage;
    std::string error;
    std::uint64_t last = 0;
    ASSERT_TRUE(mr::update::download_and_stage(
        release, temp, stage, error, [&](std::uint64_t done, std::uint64_t) { last = done; }, nullptr))
        << error;
    EXPECT_EQ(error, "");
    const fs::path folder(temp);
    // GetTempPathW ends its path with a backslash; parent_path() strips it, so that both sides
    // compare equal.
    EXPECT_EQ(folder.parent_path(), temp_path().parent_path());
    EXPECT_EQ(folder.filename().wstring().rfind(L"MorvexRidgeUpdate_1.0.1-rc7.2_", 0), 0u);
    EXPECT_EQ(fs::path(stage), folder / "stage");
    // Progress has to end at the archive's full size, not merely come close to it.
    EXPECT_EQ(last, release.assets[1].size);
    std::set<std::string> top;
    for (const auto& e : fs::directory_iterator(folder)) top.insert(e.path().filename().string());
    // An exact comparison: a downloaded archive or checksum list left beside the stage would fail
    // here.
    EXPECT_EQ(top, (std::set<std::string>{"stage", "stage_sha256.txt"}));
    std::set<std::string> staged;
    for (const auto& e : fs::directory_iterator(stage)) staged.insert(e.path().filename().string());
    std::set<std::string> expected;
    mr::update::StageDigests expected_digests;
    // The version and the size are the ones the site was written with, so these are the files in
    // the served archive. One pass gives the expected names, contents and digests.
    for (const auto& [name, data] : release_archive_files(version, 200000)) {
        expected.insert(name);
        expected_digests[name] = reference_sha256(data);
        EXPECT_EQ(read_file_bytes(fs::path(stage) / name), data) << name;
    }
    EXPECT_EQ(staged, expected);
    // Beside the stage, the digest of every staged file for the updater's check.
    mr::update::StageDigests listed;
    std::string list_error;
    EXPECT_TRUE(mr::update::parse_stage_digests(read_file_bytes(folder / "stage_sha256.txt"), listed, list_error))
        << list_error;
    EXPECT_EQ(listed, expected_digests);
    // A successful download leaves its folder to the caller, so the test removes it.
    fs::remove_all(folder);
}

// One way for staging to fail. `change` alters the parsed release, the files on the server or both
// before the download starts; `error` builds the exact text expected for that version. Both are
// plain function pointers, so the lambdas in the table cannot capture anything.
struct Failure {
    const char* name;
    void (*change)(ReleaseInfo& r, const std::string& version);
    std::string (*error)(const std::string& version);
    bool asks_nothing;  // refused before any download
};

// Replaces the file behind an asset's URL. The URL is the base address followed by the path, so
// cutting off the base leaves the path with the leading slash that serve() needs. The size and
// digest in the ReleaseInfo stay as they were; a row that wants them to match has to set them
// itself.
void serve_as(const mr::update::ReleaseAsset& asset, std::string_view body, std::string_view meta = {}) {
    const std::string path = asset.url.substr(base().size());
    serve(path, body);
    if (!meta.empty()) serve_meta(path, meta);
}

TEST(DownloadAndStage, EachFailureHasItsTextAndLeavesNoFolder) {
    const Failure rows[] = {
        {"no archive", [](ReleaseInfo& r, const std::string&) { r.archive_index = -1; },
         [](const std::string&) { return std::string("the release has no game archive"); }, true},
        {"no checksum list", [](ReleaseInfo& r, const std::string&) { r.sums_index = -1; },
         [](const std::string&) {
             return std::string(
                 "the release has no SHA256SUMS.txt, so it cannot "
                 "be verified; it is not installed");
         },
         true},
        {"checksum list announced too large",
         [](ReleaseInfo& r, const std::string&) { r.assets[0].size = 65537; },
         [](const std::string&) { return std::string("SHA256SUMS.txt is too large"); }, true},
        {"unannounced checksum list too large",
         [](ReleaseInfo& r, const std::string&) {
             // With no size announced, the refusal has to come from the answer itself: 70000 bytes
             // exceed the limit of 65536. The digest is cleared so that the length is the only
             // thing wrong.
             r.assets[0].size = 0;
             r.assets[0].digest.clear();
             serve_as(r.assets[0], std::string(70000, ' '));
         },
         [](const std::string&) { return std::string("SHA256SUMS.txt is too large"); }, false},
        {"unannounced checksum list, chunked and endless",
         [](ReleaseInfo& r, const std::string&) {
             r.assets[0].size = 0;
             r.assets[0].digest.clear();
             // 512 times 65536 bytes would be 32 MiB. A chunked answer carries no Content-Length,
             // so the client can notice the excess only by counting what it receives.
             serve_as(r.assets[0], std::string(65536, ' '), R"({"repeat":512,"chunked":true})");
         },
         [](const std::string&) { return std::string("SHA256SUMS.txt is too large"); }, false},
        {"checksum list missing",
         [](ReleaseInfo& r, const std::string&) {
             serve_meta(r.assets[0].url.substr(base().size()), R"({"status":404})");
         },
         [](const std::string&) {
             return std::string(
                 "SHA256SUMS.txt could not be downloaded (the "
                 "server answered 404)");
         },
         false},
        {"checksum list differs from its digest",
         [](ReleaseInfo& r, const std::string&) { r.assets[0].digest = "sha256:" + std::string(64, '0'); },
         [](const std::string&) { return std::string("SHA256SUMS.txt does not match GitHub's checksum"); },
         false},
        {"archive not listed",
         [](ReleaseInfo& r, const std::string&) {
             // The list is well formed but names only another file. Clearing its digest and
             // adjusting its size lets it pass as a checksum list, so that the missing archive
             // entry is what fails.
             const std::string sums = std::string(64, 'a') + "  other.zip\n";
             serve_as(r.assets[0], sums);
             r.assets[0].digest.clear();
             r.assets[0].size = sums.size();
         },
         [](const std::string& v) {
             return "SHA256SUMS.txt does not list " + archive_name(v) + "; the update is not installed";
         },
         false},
        {"digests disagree",
         [](ReleaseInfo& r, const std::string&) { r.assets[1].digest = "sha256:" + std::string(64, 'b'); },
         [](const std::string& v) {
             return "SHA256SUMS.txt and GitHub's checksum of " + archive_name(v) +
                    " disagree; the update is not installed";
         },
         false},
        {"archive missing",
         [](ReleaseInfo& r, const std::string&) {
             serve_meta(r.assets[1].url.substr(base().size()), R"({"status":404})");
         },
         [](const std::string&) { return std::string("the download failed (the server answered 404)"); },
         false},
        {"archive served longer than announced",
         [](ReleaseInfo& r, const std::string&) {
             // Only 603 bytes are announced, while a single 65536-byte piece of the body is
             // already longer. The expected text shows that the length is caught before any digest
             // is compared.
             r.assets[1].size = 603;
             serve_as(r.assets[1], std::string(65536, 'z'), R"({"repeat":512,"chunked":true})");
         },
         [](const std::string&) { return std::string("the download failed (the answer is too large)"); },
         false},
        {"archive damaged",
         [](ReleaseInfo& r, const std::string&) {
             // The size fits the new body and the announced digest is gone, so only the SHA-256 in
             // SHA256SUMS.txt can expose the exchange.
             const std::string other = "not the release";
             serve_as(r.assets[1], other);
             r.assets[1].digest.clear();
             r.assets[1].size = other.size();
         },
         [](const std::string&) {
             return std::string(
                 "the download is damaged (its SHA-256 does not "
                 "match SHA256SUMS.txt); nothing was installed");
         },
         false},
        {"archive refused",
         [](ReleaseInfo& r, const std::string&) {
             // A consistent site whose archive names another version.
             const Bytes zip = release_archive("9.9.9");
             const std::string text(zip.begin(), zip.end());
             // The order matters: the list contains the archive's digest, so it is built first and
             // its own digest is taken afterwards. With all sizes and digests in agreement, only
             // the version inside the archive, 9.9.9, is left to object to.
             const std::string sums = reference_sha256(text) + "  " + r.assets[1].name + "\n";
             serve_as(r.assets[1], text);
             serve_as(r.assets[0], sums);
             r.assets[0].digest = "sha256:" + reference_sha256(sums);
             r.assets[0].size = sums.size();
             r.assets[1].digest = "sha256:" + reference_sha256(text);
             r.assets[1].size = text.size();
         },
         [](const std::string& v) {
             return "the update archive was refused: the archive's VERSION.txt "
                    "names 9.9.9, the release is " +
                    v;
         },
         false},
    };
    int n = 0;
    for (const Failure& f : rows) {
        // Each row has its own version, from 1.0.20 upwards, and so its own files on the server. A
        // body or a 404 setting left by one row cannot affect the next.
        const std::string version = "1.0." + std::to_string(20 + n++);
        ReleaseInfo release = to_release(write_site_release(server_root(), base(), version));
        f.change(release, version);
        const std::string expected = f.error(version);
        // The snapshot and the cleared log come after the site is prepared, so any difference
        // found below stems from the download call.
        const auto before = update_folders();
        clear_server_requests();
        // Starting with a value in temp proves that a failure clears it, rather than just leaving
        // it untouched.
        std::wstring temp = L"old", stage;
        std::string error;
        EXPECT_FALSE(mr::update::download_and_stage(release, temp, stage, error, nullptr, nullptr)) << f.name;
        EXPECT_EQ(error, expected) << f.name;
        EXPECT_TRUE(temp.empty()) << f.name;
        EXPECT_EQ(update_folders(), before) << f.name << ": a temporary folder was left";
        if (f.asks_nothing) {
            EXPECT_TRUE(server_requests().empty()) << f.name;
        }
        // The conflict shows as soon as the checksum list is read, so the single request is the
        // one for that list.
        if (std::string(f.name) == "digests disagree") {
            EXPECT_EQ(server_requests().size(), 1u) << "the archive is not downloaded";
        }
    }
}

// The accepting side of the limit: the table above refuses an announced 65537 bytes, and 65536
// must still work.
TEST(DownloadAndStage, ChecksumListOfExactlyTheLimitIsRead) {
    const std::string version = "1.0.40";
    ReleaseInfo release = to_release(write_site_release(server_root(), base(), version));
    const std::string listed = read_file_bytes(server_root() / "dl" / ("v" + version) / "SHA256SUMS.txt");
    std::string sums = std::string(64, 'c') + "  padding.zip\n";
    // The first line takes 78 bytes (64 digits, two spaces, 11 characters of name, a newline). The
    // filler is whatever remains after those, its own newline and the real list, which brings the
    // total to 65536. The real entries come last, so a list cut short would lose them.
    sums += std::string(65536 - sums.size() - 1 - listed.size(), '#') + "\n" + listed;
    ASSERT_EQ(sums.size(), 65536u);
    serve_as(release.assets[0], sums);
    // Digest and size follow the padded list; with the old ones the download would fail for a
    // reason other than the limit.
    release.assets[0].digest = "sha256:" + reference_sha256(sums);
    release.assets[0].size = 65536;
    std::wstring temp, stage;
    std::string error;
    ASSERT_TRUE(mr::update::download_and_stage(release, temp, stage, error, nullptr, nullptr)) << error;
    fs::remove_all(temp);
}

TEST(DownloadAndStage, CancelIsExactlyCanceledAndLeavesNoFolder) {
    ReleaseInfo release = to_release(write_site_release(server_root(), base(), "1.0.41"));
    // A long archive download (never verified: it is canceled first).
    const std::string long_body(3 << 20, 'z');
    // 3 << 20 is 3145728 bytes. The announced size is raised to match, so the body does not count
    // as longer than announced before the cancel takes effect.
    serve_as(release.assets[1], long_body);
    release.assets[1].size = long_body.size();
    release.assets[1].digest.clear();
    std::atomic<bool> cancel{false};
    const auto before = update_folders();
    std::wstring temp, stage;
    std::string error;
    // The progress callback itself sets the flag, so the cancel arrives once a transfer is being
    // reported and the test needs no sleep to hit that moment.
    EXPECT_FALSE(mr::update::download_and_stage(
        release, temp, stage, error, [&](std::uint64_t, std::uint64_t) { cancel = true; }, &cancel));
    EXPECT_EQ(error, "canceled");
    EXPECT_TRUE(temp.empty());
    EXPECT_EQ(update_folders(), before);
}

}  // namespace
