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

namespace {

namespace fs = std::filesystem;
using namespace mr::test;
using mr::update::HttpResult;

std::string local(std::string_view path) { return server_url("http://127.0.0.1", "HTTP", path); }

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
    ASSERT_TRUE(SetEnvironmentVariableA("MR_UPDATE_API", (local("") + "/").c_str()));
    ASSERT_EQ(mr::update::release_api_base(), local(""));
    for (const std::size_t size : {std::size_t{4194304}, std::size_t{4194305}}) {
        serve(list_path, "[" + std::string(size - 2, ' ') + "]");
        clear_server_requests();
        const auto q = mr::update::query_releases(mr::update::kPreviewChannel);
        EXPECT_EQ(server_requests(), std::vector<std::string>{"http " + list_path}) << size;
        if (size == 4194304) {
            EXPECT_TRUE(q.ok) << q.error;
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
    SetEnvironmentVariableA("MR_UPDATE_API", nullptr);
}

TEST(HttpLoopback, AClosedPortIsOffline) {
    const HttpResult res = mr::update::http_get(server_url("http://127.0.0.1", "CLOSED", "/x"), true, 100);
    EXPECT_TRUE(res.offline);
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.error, "no connection to 127.0.0.1");
}

TEST(HttpLoopback, RedirectsAreFollowedOnlyToAllowedAddresses) {
    serve("/r/target", "moved here");
    serve_meta("/r/same", R"({"status":302,"headers":{"Location":")" + local("/r/target") + R"("}})");
    const std::string other = server_url("http://127.0.0.2", "HTTP2", "/r/target");
    serve_meta("/r/other", R"({"status":302,"headers":{"Location":")" + other + R"("}})");
    HttpResult res = mr::update::http_get(local("/r/same"), true, 100);
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.error, "");
    EXPECT_EQ(res.body, "moved here");
    clear_server_requests();
    res = mr::update::http_get(local("/r/other"), true, 100);
    EXPECT_EQ(res.error, "refused address (https only): " + other);
    EXPECT_EQ(server_requests(), std::vector<std::string>{"http /r/other"})
        << "the other host is never asked";
    EXPECT_TRUE(res.body.empty());
    EXPECT_FALSE(res.offline);
}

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
    EXPECT_GE(calls, 2);
    EXPECT_EQ(read_file_bytes(dir / "file.bin"), body);
}

TEST_F(DownloadLoopback, FailuresLeaveNoFile) {
    const std::string body(200000, 'c');
    serve("/d/cut", body);
    serve_meta("/d/cut", R"({"cut_after":70000})");
    serve("/d/short", body);
    struct Row {
        const char* name;
        const char* path;
        std::uint64_t expected;
        const char* error;
    } rows[] = {
        {"cut body", "/d/cut", 0, nullptr},  // WinHTTP reports the break or the count falls short
        {"missing", "/d/missing", 0, "the server answered 404"},
        {"shorter than expected", "/d/short", 200001, "the download is incomplete (200000 of 200001 bytes)"},
    };
    for (const Row& r : rows) {
        const HttpResult res =
            mr::update::download_file(local(r.path), target(), r.expected, nullptr, nullptr);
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
    const HttpResult res = mr::update::download_file(local("/d/big"), target(), 0, nullptr, nullptr, 65536);
    EXPECT_EQ(res.error, "the answer is too large");
    EXPECT_FALSE(fs::exists(dir / "file.bin"));
}

// HTTPS: a certificate that no trusted authority issued is refused before any
// request.
TEST(HttpsLoopback, SelfSignedIsRefusedWithoutARequest) {
    clear_server_requests();
    const HttpResult res =
        mr::update::http_get(server_url("https://localhost", "TLS_SELF", "/t/list"), true, 100);
    EXPECT_NE(res.status, 200);
    EXPECT_FALSE(res.error.empty());
    EXPECT_TRUE(res.body.empty());
    EXPECT_TRUE(server_requests().empty()) << "the server received a request";
}

}  // namespace
