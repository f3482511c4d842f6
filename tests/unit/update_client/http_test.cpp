// The HTTP client's rules and its handling of one exchange, against a scripted
// exchange.
#include "update/http.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <map>

namespace {

using mr::update::HttpExchange;
using mr::update::HttpResult;

TEST(CheckUrl, HttpsAnywhereAndPlainHttpOnlyToTheLoopbackHost) {
    struct Row {
        const char* url;
        bool ok;
    } rows[] = {
        {"https://api.github.com/repos/a/b/releases", true},
        {"HTTPS://API.GITHUB.COM/x", true},
        {"https://x", true},
        {"https://", false},
        {"HTTPS://", false},
        {"http://127.0.0.1:8080/x", true},
        {"http://127.0.0.1/x", true},
        {"HTTP://LOCALHOST:1/", true},
        {"http://localhost/", true},
        {"http://127.0.0.1", false},
        {"http://127.0.0.2:8080/x", false},
        {"http://127.0.0.1.example.com/x", false},
        {"http://localhost.example.com/", false},
        {"http://api.github.com/", false},
        {"ftp://127.0.0.1/", false},
        {" https://x", false},
        {"", false},
        // The host is compared exactly, after the user info, the port and the path are split off.
        {"http://127.0.0.1:1@192.0.2.2:8080/x", false},
        {"http://localhost:1@192.0.2.2/", false},
        {"http://user@127.0.0.1:8080/x", false},
        {"http://127.0.0.1:8080\\@192.0.2.2/x", false},
        {"http://127.0.0.1\\x/", false},
        {"http://%31%32%37.0.0.1:8080/x", false},
        {"http://127.0.0.1%2e:8080/x", false},
        {"http://127.0.0.1.evil:8080/x", false},
        {"http://localhost.:8080/x", false},
        {"http://[::1]:8080/x", false},
        {"http://127.0.0.1:/x", false},
        {"http://127.0.0.1:x/", false},
        {"http://127.0.0.1:80a/", false},
        {"http://127.0.0.1:0/", false},
        {"http://127.0.0.1:65536/", false},
        {"http://127.0.0.1?x", false},
        {"http://127.0.0.1:65535", true},
        {"HTTP://127.0.0.1:8080/a@b", true},
        {"http://127.0.0.1:8080?q=@x", true},
    };
    for (const Row& r : rows) EXPECT_EQ(mr::update::check_url(r.url), r.ok) << r.url;
}

TEST(HttpRules, OfflineCodesRateLimitsAndContentLengths) {
    for (std::uint32_t code : {12002u, 12007u, 12029u, 12030u, 12100u, 12178u}) {
        EXPECT_TRUE(mr::update::is_offline_error(code)) << code;
    }
    for (std::uint32_t code : {0u, 5u, 12001u, 12175u, 12152u})
        EXPECT_FALSE(mr::update::is_offline_error(code)) << code;

    EXPECT_TRUE(mr::update::is_rate_limited(429, ""));
    EXPECT_TRUE(mr::update::is_rate_limited(403, "0"));
    EXPECT_FALSE(mr::update::is_rate_limited(403, ""));
    EXPECT_FALSE(mr::update::is_rate_limited(403, "00"));
    EXPECT_FALSE(mr::update::is_rate_limited(403, "1"));
    EXPECT_FALSE(mr::update::is_rate_limited(200, "0"));

    struct Row {
        const char* text;
        std::int64_t value;
    } rows[] = {
        {"0", 0},
        {"1234", 1234},
        {" 42\t", 42},
        {"9223372036854775807", 9223372036854775807LL},
        {"9223372036854775808", -1},
        {"99999999999999999999999", -1},
        {"", -1},
        {"  ", -1},
        {"-1", -1},
        {"+5", -1},
        {"12a", -1},
        {"1 2", -1},
        {"0x10", -1},
    };
    for (const Row& r : rows) EXPECT_EQ(mr::update::parse_content_length(r.text), r.value) << r.text;
}

// An exchange that follows a script: the step that fails, the answer and its
// body in pieces.
class ScriptedExchange final : public HttpExchange {
public:
    bool crack_ok = true;
    std::uint32_t session_error = 0, connect_error = 0, request_error = 0, send_error = 0, read_error = 0;
    // Redirect answers (status, Location) given before the final answer.
    std::deque<std::pair<std::int32_t, std::string>> redirects;
    bool redirecting = false;
    std::int32_t status = 200;
    std::map<std::string, std::string> headers;
    std::deque<std::string> pieces;
    std::vector<std::string> calls;

    bool crack(const std::wstring& url, Address& a) override {
        calls.push_back("crack " + std::string(url.begin(), url.end()));
        a.host = L"example.org";
        a.https = url.rfind(L"https", 0) == 0;
        return crack_ok;
    }
    std::uint32_t open_session() override { return calls.push_back("session"), session_error; }
    std::uint32_t connect(const Address&) override { return calls.push_back("connect"), connect_error; }
    std::uint32_t open_request(const Address&) override { return calls.push_back("request"), request_error; }
    std::uint32_t send_and_receive(const std::wstring& h) override {
        sent_headers = h;
        if (redirecting) redirects.pop_front();
        redirecting = !redirects.empty();
        return calls.push_back("send"), send_error;
    }
    std::int32_t status_code() override { return redirecting ? redirects.front().first : status; }
    std::string header(std::string_view name, bool& present) override {
        if (redirecting) {
            present = name == "Location";
            return present ? redirects.front().second : std::string();
        }
        const auto it = headers.find(std::string(name));
        present = it != headers.end();
        return present ? it->second : std::string();
    }
    std::uint32_t read(std::uint8_t* buffer, std::size_t capacity, std::size_t& got) override {
        calls.push_back("read");
        got = 0;
        if (pieces.empty()) return read_error;
        const std::string piece = pieces.front();
        pieces.pop_front();
        got = std::min(capacity, piece.size());
        std::copy(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got), buffer);
        return 0;
    }
    std::wstring sent_headers;
};

constexpr const char* kUrl = "https://example.org/list";

TEST(HttpRequest, EachFailingStepGivesItsTextAndFlags) {
    struct Row {
        const char* name;
        void (*setup)(ScriptedExchange&);
        std::int32_t status;
        bool offline;
        bool rate_limited;
        const char* error;
    } rows[] = {
        {"bad address", [](ScriptedExchange& e) { e.crack_ok = false; }, 0, false, false,
         "bad address: https://example.org/list"},
        {"no root", [](ScriptedExchange& e) { e.session_error = 12001; }, 0, true, false,
         "network unavailable (Windows error 12001)"},
        {"no connection handle", [](ScriptedExchange& e) { e.connect_error = 12005; }, 0, true, false,
         "cannot connect (Windows error 12005)"},
        {"no request", [](ScriptedExchange& e) { e.request_error = 12006; }, 0, false, false,
         "cannot open the request (Windows error 12006)"},
        {"refused connection", [](ScriptedExchange& e) { e.send_error = 12029; }, 0, true, false,
         "no connection to example.org"},
        {"name not resolved", [](ScriptedExchange& e) { e.send_error = 12007; }, 0, true, false,
         "no connection to example.org"},
        {"bad certificate", [](ScriptedExchange& e) { e.send_error = 12175; }, 0, false, false,
         "the request failed (Windows error 12175)"},
        {"redirected to plain http",
         [](ScriptedExchange& e) {
             e.redirects = {{302, "http://example.org/list"}};
         },
         0, false, false, "refused address (https only): http://example.org/list"},
        {"redirected to the plain loopback host",
         [](ScriptedExchange& e) {
             e.redirects = {{301, "http://127.0.0.1:80/list"}};
         },
         0, false, false, "refused address (https only): http://127.0.0.1:80/list"},
        {"redirect without Location", [](ScriptedExchange& e) { e.status = 302; }, 302, false, false,
         "the server answered 302"},
        {"not found", [](ScriptedExchange& e) { e.status = 404; }, 404, false, false,
         "the server answered 404"},
        {"429", [](ScriptedExchange& e) { e.status = 429; }, 429, false, true,
         "GitHub's request limit was reached; try again later"},
        {"403 with 0 left",
         [](ScriptedExchange& e) {
             e.status = 403;
             e.headers["X-RateLimit-Remaining"] = "0";
         },
         403, false, true, "GitHub's request limit was reached; try again later"},
        {"403 with 5 left",
         [](ScriptedExchange& e) {
             e.status = 403;
             e.headers["X-RateLimit-Remaining"] = "5";
         },
         403, false, false, "the server answered 403"},
        {"plain 403", [](ScriptedExchange& e) { e.status = 403; }, 403, false, false,
         "the server answered 403"},
        {"body broke off",
         [](ScriptedExchange& e) {
             e.pieces = {"abc"};
             e.read_error = 12030;
         },
         -1, false, false, "the transfer was interrupted (Windows error 12030)"},
    };
    for (const Row& r : rows) {
        ScriptedExchange e;
        r.setup(e);
        const HttpResult res = mr::update::http_get(kUrl, true, 1000, e);
        EXPECT_EQ(res.status, r.status) << r.name;
        EXPECT_EQ(res.offline, r.offline) << r.name;
        EXPECT_EQ(res.rate_limited, r.rate_limited) << r.name;
        EXPECT_EQ(res.error, r.error) << r.name;
        if (r.status != 200 && r.status != -1) {
            EXPECT_EQ(std::count(e.calls.begin(), e.calls.end(), "read"), 0)
                << r.name << ": the body is not read";
        }
    }
}

TEST(HttpRequest, RefusedAddressTouchesNoNetwork) {
    ScriptedExchange e;
    const HttpResult res = mr::update::http_get("http://example.org/x", true, 10, e);
    EXPECT_EQ(res.error, "refused address (https only): http://example.org/x");
    EXPECT_FALSE(res.offline);
    EXPECT_TRUE(e.calls.empty());
}

TEST(HttpRequest, ApiAndDownloadHeaders) {
    ScriptedExchange e;
    mr::update::http_get(kUrl, true, 10, e);
    EXPECT_EQ(e.sent_headers,
              L"Accept: application/vnd.github+json\r\nX-GitHub-Api-Version: "
              L"2022-11-28\r\n");
    ScriptedExchange d;
    HttpResult r;
    mr::update::http_request(
        kUrl, false, r, [](const std::uint8_t*, std::size_t) { return true; }, d);
    EXPECT_EQ(d.sent_headers, L"Accept: application/octet-stream\r\n");
}

TEST(HttpRequest, RedirectsAreFollowedAddressByAddress) {
    ScriptedExchange e;
    e.redirects = {
        {301, "https://mirror.example.org/a/b?x=1"}, {307, "c"}, {308, "/d"}, {303, "//cdn.example.org/e"}};
    e.pieces = {"done"};
    const HttpResult res = mr::update::http_get(kUrl, true, 10, e);
    EXPECT_EQ(res.error, "");
    EXPECT_EQ(res.body, "done");
    std::vector<std::string> cracked;
    for (const auto& c : e.calls) {
        if (c.rfind("crack ", 0) == 0) cracked.push_back(c.substr(6));
    }
    EXPECT_EQ(cracked, (std::vector<std::string>{
                           kUrl, "https://mirror.example.org/a/b?x=1", "https://mirror.example.org/a/c",
                           "https://mirror.example.org/d", "https://cdn.example.org/e"}));

    ScriptedExchange loop;
    for (int i = 0; i < 20; ++i) loop.redirects.push_back({302, "/again"});
    const HttpResult stopped = mr::update::http_get(kUrl, true, 10, loop);
    EXPECT_EQ(stopped.error, "the server answered 302");
    EXPECT_EQ(std::count(loop.calls.begin(), loop.calls.end(), "send"), 1 + mr::update::kMaxRedirects);
}

TEST(ResolveLocation, Forms) {
    struct Row {
        const char *from, *location, *to;
    } rows[] = {
        {"http://127.0.0.1:5/a/b?q=1", "http://127.0.0.1:5/x", "http://127.0.0.1:5/x"},
        {"http://127.0.0.1:5/a/b?q=1", "/x", "http://127.0.0.1:5/x"},
        {"http://127.0.0.1:5/a/b?q=1", "x/y", "http://127.0.0.1:5/a/x/y"},
        {"http://127.0.0.1:5/a/b?q=/1", "x", "http://127.0.0.1:5/a/x"},
        {"http://127.0.0.1:5", "x", "http://127.0.0.1:5/x"},
        {"https://a.example/p", "//b.example/q", "https://b.example/q"},
    };
    for (const Row& r : rows) EXPECT_EQ(mr::update::resolve_location(r.from, r.location), r.to) << r.location;
}

TEST(HttpGet, CapIsInclusiveAndOneByteMoreFails) {
    for (const std::size_t extra : {0u, 1u}) {
        ScriptedExchange e;
        e.pieces = {std::string(6, 'a'), std::string(4 + extra, 'b')};
        e.headers["Content-Length"] = "nonsense";
        const HttpResult res = mr::update::http_get(kUrl, true, 10, e);
        if (extra == 0) {
            EXPECT_EQ(res.status, 200);
            EXPECT_EQ(res.error, "");
            EXPECT_EQ(res.body, "aaaaaabbbb");
        } else {
            EXPECT_EQ(res.status, -1);
            EXPECT_EQ(res.error, "the answer is too large");
        }
    }
}

TEST(HttpRequest, ContentLengthIsReturnedOrUnknown) {
    struct Row {
        const char* header;  // null: none
        std::int64_t length;
    } rows[] = {{"5", 5}, {nullptr, -1}, {"", -1}, {"five", -1}, {"18446744073709551616", -1}};
    for (const Row& r : rows) {
        ScriptedExchange e;
        e.pieces = {"hello"};
        if (r.header != nullptr) e.headers["Content-Length"] = r.header;
        HttpResult res;
        EXPECT_EQ(mr::update::http_request(
                      kUrl, false, res, [](const std::uint8_t*, std::size_t) { return true; }, e),
                  r.length)
            << (r.header ? r.header : "(none)");
    }
}

TEST(DownloadByteBound, AnnouncedSizeCapAndArchiveLimit) {
    constexpr std::uint64_t kGiB = 1ull << 30;
    struct Row {
        std::uint64_t expected, max_bytes, bound;
    } rows[] = {
        {603, 0, 603},               // an archive announced as 603 bytes stops there
        {0, 0, kGiB},                // nothing announced: the archive limit still holds
        {0, 65536, 65536},           // the checksum list's cap
        {603, 65536, 603},           // the smaller of the two
        {100000, 65536, 65536},
        {5 * kGiB, 0, kGiB},         // an announced size beyond the archive limit
        {kGiB + 1, 2 * kGiB, kGiB},
    };
    for (const Row& r : rows)
        EXPECT_EQ(mr::update::download_byte_bound(r.expected, r.max_bytes), r.bound)
            << r.expected << " " << r.max_bytes;
}

TEST(FinishDownload, OutcomeTable) {
    struct Row {
        const char* name;
        std::int32_t status;
        const char* error;
        std::uint64_t received;
        mr::update::DownloadOutcome outcome;
        bool ok;
        std::int32_t final_status;
        const char* final_error;
    } rows[] = {
        {"complete", 200, "", 10, {10, 10, false, false, false}, true, 200, ""},
        {"no length, any size", 200, "", 7, {-1, 0, false, false, false}, true, 200, ""},
        {"length differs", 200, "", 7, {10, 0, false, false, false}, false, -1, "the download is incomplete"},
        {"length unknown, expected differs",
         200,
         "",
         7,
         {-1, 10, false, false, false},
         false,
         -1,
         "the download is incomplete (7 of 10 bytes)"},
        {"length matches, expected differs",
         200,
         "",
         7,
         {7, 10, false, false, false},
         false,
         -1,
         "the download is incomplete (7 of 10 bytes)"},
        {"canceled", -1, "", 3, {10, 10, true, false, false}, false, -1, "canceled"},
        {"write failed",
         -1,
         "",
         3,
         {10, 10, false, true, false},
         false,
         -1,
         "the disk is full or not writable"},
        {"server error",
         500,
         "the server answered 500",
         0,
         {-1, 0, false, false, false},
         false,
         500,
         "the server answered 500"},
        {"too large",
         -1,
         "the answer is too large",
         5,
         {-1, 0, false, false, true},
         false,
         -1,
         "the answer is too large"},
        {"no text", 0, "", 0, {-1, 0, false, false, false}, false, 0, "the download failed"},
    };
    for (const Row& r : rows) {
        HttpResult res;
        res.status = r.status;
        res.error = r.error;
        res.bytes_received = r.received;
        EXPECT_EQ(mr::update::finish_download(res, r.outcome), r.ok) << r.name;
        EXPECT_EQ(res.status, r.final_status) << r.name;
        EXPECT_EQ(res.error, r.final_error) << r.name;
    }
}

}  // namespace
