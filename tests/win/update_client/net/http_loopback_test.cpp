// The HTTP client over WinHTTP against the loopback release server.
#include "loopback.hpp"

#include "tests/support/temp_dir.hpp"
#include "update/release_repository.hpp"
#include "common/text.hpp"
#include "update/win/update_net.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace mr::test;
using mr::update::HttpResult;

// Builds an address on the plain HTTP listener at 127.0.0.1. An empty path gives the bare base
// address, which the test API case below compares against.
std::string local(std::string_view path) { return server_url("http://127.0.0.1", "HTTP", path); }

// A 403 counts as the request limit only when X-RateLimit-Remaining is 0; with 12 left, or without
// the header, it is an ordinary refusal. A 429 counts without any header. All five are real
// answers, so none of them may be reported as offline.
TEST(HttpLoopback, StatusAnswersAndRateLimits) {
    serve_meta("/s/404", R"({"status":404})");
    serve_meta("/s/403-limit", R"({"status":403,"headers":{"X-RateLimit-Remaining":"0"}})");
    serve_meta("/s/403-left", R"({"status":403,"headers":{"X-RateLimit-Remaining":"12"}})");
    serve_meta("/s/403", R"({"status":403})");
    serve_meta("/s/429", R"({"status":429})");
    struct Row {
        const char* path;
        std::int32_t status;
        bool limited;
        const char* error;
    } rows[] = {
        {"/s/404", 404, false, "the server answered 404"},
        {"/s/403-limit", 403, true, "GitHub's request limit was reached; try again later"},
        {"/s/403-left", 403, false, "the server answered 403"},
        {"/s/403", 403, false, "the server answered 403"},
        {"/s/429", 429, true, "GitHub's request limit was reached; try again later"},
    };
    for (const Row& r : rows) {
        const HttpResult res = mr::update::http_get(local(r.path), true, 1000);
        EXPECT_EQ(res.status, r.status) << r.path;
        EXPECT_EQ(res.rate_limited, r.limited) << r.path;
        EXPECT_FALSE(res.offline) << r.path;
        EXPECT_EQ(res.error, r.error) << r.path;
        EXPECT_TRUE(res.body.empty()) << r.path;
    }
}

TEST(HttpLoopback, ReleaseListUpToTheCapThroughTheTestApi) {
    const std::string list_path = "/repos/" + std::string(mr::kReleaseRepository) + "/releases";
    // The variable is set with a slash at its end and the base comes back without it, so appending
    // a path that starts with "/" does not double the slash.
    ASSERT_TRUE(SetEnvironmentVariableA("MR_UPDATE_API", (local("") + "/").c_str()));
    ASSERT_EQ(mr::update::release_api_base(), local(""));
    // 4194304 is 4 x 1024 x 1024, the largest list accepted; the second size is one byte more and
    // must fail.
    for (const std::size_t size : {std::size_t{4194304}, std::size_t{4194305}}) {
        // Two brackets and size - 2 spaces make an empty JSON array of exactly size bytes. Both
        // rounds therefore hold the same valid list, and only the length can decide the outcome.
        serve(list_path, "[" + std::string(size - 2, ' ') + "]");
        clear_server_requests();
        const auto q = mr::update::query_releases(mr::update::kPreviewChannel);
        // Exactly one entry: an empty or refused list leads to no further page and no second try.
        EXPECT_EQ(server_requests(), std::vector<std::string>{"http " + list_path}) << size;
        if (size == 4194304) {
            EXPECT_TRUE(q.ok) << q.error;
            // An empty list is a successful query without a choice, told by -1 and not by an
            // error.
            EXPECT_EQ(q.chosen, -1);
        } else {
            EXPECT_FALSE(q.ok);
            EXPECT_EQ(q.error, "the answer is too large");
        }
    }
    // An HTTPS address or another host in the variable is ignored: the release
    // API's host stays.
    for (const char* value : {"https://127.0.0.1:1/", "http://127.0.0.2:1"}) {
        ASSERT_TRUE(SetEnvironmentVariableA("MR_UPDATE_API", value));
        EXPECT_EQ(mr::update::release_api_base(), "https://api.github.com") << value;
    }
    // A null value removes the variable from the process, so tests that run later in it do not
    // inherit the override.
    SetEnvironmentVariableA("MR_UPDATE_API", nullptr);
}

// No answer at all gives status 0 together with offline, unlike a 404, which has a status and is
// not offline. The error names the host without its port.
TEST(HttpLoopback, AClosedPortIsOffline) {
    const HttpResult res = mr::update::http_get(server_url("http://127.0.0.1", "CLOSED", "/x"), true, 100);
    EXPECT_TRUE(res.offline);
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.error, "no connection to 127.0.0.1");
}

TEST(HttpLoopback, RedirectsAreFollowedOnlyToAllowedAddresses) {
    serve("/r/target", "moved here");
    // The raw string is closed around the address and reopened after it, so Location carries the
    // port known only at run time.
    serve_meta("/r/same", R"({"status":302,"headers":{"Location":")" + local("/r/target") + R"("}})");
    const std::string other = server_url("http://127.0.0.2", "HTTP2", "/r/target");
    serve_meta("/r/other", R"({"status":302,"headers":{"Location":")" + other + R"("}})");
    HttpResult res = mr::update::http_get(local("/r/same"), true, 100);
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.error, "");
    EXPECT_EQ(res.body, "moved here");
    // Drops the entries of the first redirect, so the list checked below belongs to /r/other
    // alone.
    clear_server_requests();
    res = mr::update::http_get(local("/r/other"), true, 100);
    EXPECT_EQ(res.error, "refused address (https only): " + other);
    EXPECT_EQ(server_requests(), std::vector<std::string>{"http /r/other"})
        << "the other host is never asked";
    EXPECT_TRUE(res.body.empty());
    // A refused redirect is a decision of the client after a server had answered, so it must not
    // look like a missing connection.
    EXPECT_FALSE(res.offline);
}

// GoogleTest builds a new fixture for each test, so every test starts with its own folder and no
// file.bin in it. That matters because download_file refuses a target that already exists.
class DownloadLoopback : public ::testing::Test {
protected:
    TempDir dir{"download"};
    std::wstring target() const { return mr::from_fs_path(dir / "file.bin"); }
};

TEST_F(DownloadLoopback, CompleteFileAndProgress) {
    const std::string body(300000, 'd');
    serve("/d/full", body);
    std::uint64_t last = 0;
    int calls = 0;
    const HttpResult res = mr::update::download_file(
        local("/d/full"), target(), body.size(),
        [&](std::uint64_t done, std::uint64_t expected) {
            // Strictly greater, with last starting at 0: progress is never reported for zero bytes
            // nor twice for the same count.
            EXPECT_GT(done, last);
            EXPECT_EQ(expected, body.size());
            last = done;
            ++calls;
        },
        nullptr);
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.error, "");
    EXPECT_EQ(res.bytes_received, body.size());
    EXPECT_EQ(last, body.size());
    // One call at the end would satisfy the sums above; two or more show that progress is reported
    // while the 300000 bytes arrive.
    EXPECT_GE(calls, 2);
    EXPECT_EQ(read_file_bytes(dir / "file.bin"), body);
}

TEST_F(DownloadLoopback, FailuresLeaveNoFile) {
    const std::string body(200000, 'c');
    serve("/d/cut", body);
    // The server breaks off after 70000 of the 200000 bytes.
    serve_meta("/d/cut", R"({"cut_after":70000})");
    serve("/d/short", body);
    struct Row {
        const char* name;
        const char* path;
        // 0 means that no size is known beforehand. The last row asks for 200001 bytes of a 200000
        // byte body, so a transfer that ends normally still fails by one byte.
        std::uint64_t expected;
        // Null where more than one text is valid; the loop then accepts either of the two.
        const char* error;
    } rows[] = {
        {"cut body", "/d/cut", 0, nullptr},  // WinHTTP reports the break or the count falls short
        {"missing", "/d/missing", 0, "the server answered 404"},
        {"shorter than expected", "/d/short", 200001, "the download is incomplete (200000 of 200001 bytes)"},
    };
    for (const Row& r : rows) {
        // All rows share one target. A file left by one row would make the next fail with "cannot
        // write" in place of its own error.
        const HttpResult res =
            mr::update::download_file(local(r.path), target(), r.expected, nullptr, nullptr);
        // The short body is served whole, yet the result must not carry 200: callers may not take
        // an incomplete file for a success.
        EXPECT_NE(res.status, 200) << r.name;
        if (r.error != nullptr) {
            EXPECT_EQ(res.error, r.error) << r.name;
        } else {
            EXPECT_TRUE(res.error == "the download is incomplete" ||
                        res.error.rfind("the transfer was interrupted (", 0) == 0)
                << r.name << ": " << res.error;
        }
        EXPECT_FALSE(fs::exists(dir / "file.bin")) << r.name;
    }
}

// The progress callback sets the flag itself, so the cancel falls after the first piece, in the
// middle of the transfer. The result is then status -1, fewer bytes than the full 1048576 and no
// file.
TEST_F(DownloadLoopback, CancelStopsAtTheNextPiece) {
    serve("/d/long", std::string(1 << 20, 'l'));
    std::atomic<bool> cancel{false};
    const HttpResult res = mr::update::download_file(
        local("/d/long"), target(), 0, [&](std::uint64_t, std::uint64_t) { cancel = true; }, &cancel);
    EXPECT_EQ(res.error, "canceled");
    EXPECT_EQ(res.status, -1);
    EXPECT_LT(res.bytes_received, std::uint64_t{1} << 20);
    EXPECT_FALSE(fs::exists(dir / "file.bin"));
}

// The target is checked before the network is used: status stays 0 and the server sees no request.
// The failure must not delete the file either, since this download did not create it.
TEST_F(DownloadLoopback, AnExistingTargetStaysUntouched) {
    serve("/d/x", "new");
    dir.write("file.bin", "old content");
    clear_server_requests();
    const HttpResult res = mr::update::download_file(local("/d/x"), target(), 0, nullptr, nullptr);
    EXPECT_EQ(res.error, "cannot write " + mr::utf16_to_utf8(target()));
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(read_file_bytes(dir / "file.bin"), "old content");
    EXPECT_TRUE(server_requests().empty());
}

TEST_F(DownloadLoopback, ByteCapStopsAnUnannouncedLongAnswer) {
    serve("/d/big", std::string(70000, 'b'));
    // With no expected size, the last argument is the only limit: 65536 against a body of 70000
    // bytes.
    const HttpResult res = mr::update::download_file(local("/d/big"), target(), 0, nullptr, nullptr, 65536);
    EXPECT_EQ(res.error, "the answer is too large");
    EXPECT_FALSE(fs::exists(dir / "file.bin"));
}

// A server that sends more than the release announced, or announces nothing and never stops: the
// client stops taking the body at the bound (the server sees the connection close under it) and
// the partial file is deleted.
TEST_F(DownloadLoopback, MoreThanAnnouncedStopsAtTheBoundAndLeavesNoFile) {
    const std::string piece(65536, 'm');  // sent 512 times: 32 MiB
    struct Row {
        const char* name;
        const char* path;
        const char* meta;
        std::uint64_t expected;   // the release's announced size
        std::uint64_t max_bytes;  // the caller's own limit
        // The limit in force in the row: expected where a size was announced, otherwise max_bytes.
        std::uint64_t bound;
    } rows[] = {
        {"announced 603, served with its true length", "/d/more-length", R"({"repeat":512})", 603, 0, 603},
        {"announced 603, chunked", "/d/more-chunked", R"({"repeat":512,"chunked":true})", 603, 0, 603},
        {"announced 603, no length", "/d/more-open", R"({"repeat":512,"no_length":true})", 603, 0, 603},
        {"nothing announced, chunked", "/d/open-chunked", R"({"repeat":512,"chunked":true})", 0, 65536,
         65536},
        {"nothing announced, no length", "/d/open-open", R"({"repeat":512,"no_length":true})", 0, 100000,
         100000},
    };
    for (const Row& r : rows) {
        serve(r.path, piece);
        serve_meta(r.path, r.meta);
        clear_server_requests();
        // Keeps the last reported count. It stays 0 if the bound is passed before any progress is
        // reported, which the check below allows.
        std::uint64_t most = 0;
        const HttpResult res = mr::update::download_file(
            local(r.path), target(), r.expected, [&](std::uint64_t done, std::uint64_t) { most = done; },
            nullptr, r.max_bytes);
        EXPECT_EQ(res.error, "the answer is too large") << r.name;
        EXPECT_EQ(res.status, -1) << r.name;
        EXPECT_LE(res.bytes_received, r.bound) << r.name;
        EXPECT_LE(most, r.bound) << r.name;
        EXPECT_FALSE(fs::exists(dir / "file.bin")) << r.name << ": the partial file was left";
        // The transfer itself ended: the server could not send the rest.
        std::vector<std::string> broken;
        // The server notices the closed connection in its own time, so this polls up to 100 times
        // with 50 ms between, about five seconds.
        for (int i = 0; i < 100 && broken.empty(); ++i) {
            broken = server_broken_transfers();
            if (broken.empty()) Sleep(50);
        }
        ASSERT_EQ(broken.size(), 1u) << r.name << ": the server sent the whole body";
        // An entry holds four fields separated by spaces: listener, path, bytes sent and bytes in
        // the whole body.
        std::istringstream line(broken[0]);
        std::string listener, path;
        std::uint64_t sent = 0, total = 0;
        line >> listener >> path >> sent >> total;
        EXPECT_EQ(path, r.path) << r.name;
        // The total is the full repeated body, 512 x 65536 = 33554432 bytes, so sent < total
        // proves that the transfer was cut short.
        EXPECT_EQ(total, 512u * 65536u) << r.name;
        EXPECT_LT(sent, total) << r.name;
    }
}

// An address whose user info names the loopback host while its host is another one is refused by
// every entry point, before any connection: neither listener hears of it.
TEST(HttpLoopback, UserInfoNamingAnotherHostAsksNoHost) {
    const std::string other = "127.0.0.2:" + server_port("HTTP2");
    const std::string list = "/repos/" + std::string(mr::kReleaseRepository) + "/releases";
    // A list is served at the path, so a request that slipped through would find an answer and
    // appear in the log.
    serve(list, "[]");
    const std::string addresses[] = {
        "http://127.0.0.1:" + server_port("HTTP") + "@" + other + list,
        "http://localhost:" + server_port("HTTP") + "@" + other + list,
        "http://127.0.0.1@" + other + list,
        "http://127.0.0.1:" + server_port("HTTP") + "%40" + other + list,
    };
    TempDir dir{"user_info"};
    clear_server_requests();
    for (const std::string& url : addresses) {
        const HttpResult got = mr::update::http_get(url, true, 1000);
        EXPECT_EQ(got.error, "refused address (https only): " + url);
        EXPECT_EQ(got.status, 0) << url;
        const HttpResult file =
            mr::update::download_file(url, mr::from_fs_path(dir / "f.bin"), 0, nullptr, nullptr);
        EXPECT_EQ(file.error, "refused address (https only): " + url);
        EXPECT_FALSE(fs::exists(dir / "f.bin")) << url;
        // As the test API it is no loopback address: the release API's own host stays.
        ASSERT_TRUE(SetEnvironmentVariableA("MR_UPDATE_API", url.c_str()));
        EXPECT_EQ(mr::update::release_api_base(), mr::kReleaseApiBase) << url;
    }
    SetEnvironmentVariableA("MR_UPDATE_API", nullptr);
    // Checked once after the loop, so it covers http_get, download_file and the base lookup for
    // all four addresses.
    EXPECT_TRUE(server_requests().empty());
}

// HTTPS: a certificate that no trusted authority issued is refused before any
// request.
TEST(HttpsLoopback, SelfSignedIsRefusedWithoutARequest) {
    clear_server_requests();
    const HttpResult res =
        mr::update::http_get(server_url("https://localhost", "TLS_SELF", "/t/list"), true, 100);
    // Neither the status nor the wording is fixed here, only that there is an error, no body and
    // no success.
    EXPECT_NE(res.status, 200);
    EXPECT_FALSE(res.error.empty());
    EXPECT_TRUE(res.body.empty());
    // The certificate is judged during the TLS handshake, before the path or any header is sent,
    // so the request log must stay empty.
    EXPECT_TRUE(server_requests().empty()) << "the server received a request";
}

}  // namespace
