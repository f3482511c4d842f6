#pragma once
// The launcher's HTTP client: one plain GET per call, HTTPS only except plain HTTP to the loopback
// host (a local test server). The exchange itself (WinHTTP on Windows) sits behind `HttpExchange`;
// everything decided about an answer - which address may be asked, which failure counts as
// offline or rate-limited, how a body is received and when a download counts as complete - is here,
// so the same rules run natively in tests against a scripted exchange.
//
// Every failure ends in an `HttpResult` with a text for the user; nothing here throws for network
// problems.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace mr::update {

struct HttpResult {
    // The answer's status code; 0 when none was received; -1 when its body broke off or the
    // receiver stopped it (a failed download also turns 200 into -1).
    std::int32_t status = 0;
    std::string body;   // http_get only
    std::string error;  // UTF-8, empty on success
    bool offline = false;
    bool rate_limited = false;
    std::uint64_t bytes_received = 0;  // download_file only
};

// Bytes of the answer's body; false stops the transfer (the receiver sets any error text).
using HttpReceiver = std::function<bool(const std::uint8_t* bytes, std::size_t count)>;
// Bytes received so far and the expected size (0 when unknown).
using DownloadProgress = std::function<void(std::uint64_t done, std::uint64_t expected)>;

inline constexpr std::uint64_t kReleaseListCap = 4194304;
inline constexpr const char* kUserAgent = "MorvexRidgeLauncher-Updater/1";

// Plain HTTP to the loopback host: the scheme "http", the host exactly 127.0.0.1 or localhost (any
// case), no user info, no percent escape or backslash in the authority, and a port of 1 to 65535
// digits-only (required when `port_required`; without a port a "/" must follow the host).
bool is_loopback_http(std::string_view url, bool port_required);

// "https://" and more, or plain HTTP to the loopback host (`is_loopback_http`, port optional).
bool check_url(std::string_view url);

// Send or receive failures that mean the network or the server cannot be reached.
bool is_offline_error(std::uint32_t code);

// 429, or 403 whose "X-RateLimit-Remaining" is exactly "0".
bool is_rate_limited(std::int32_t status, std::string_view remaining_header);

// A Content-Length value as a number: decimal digits only, blanks around them allowed; -1 for no
// header, any other text, or a value beyond 63 bits.
std::int64_t parse_content_length(std::string_view text);

// The platform's side of one exchange, step by step in the order `http_request` calls them. Each
// step returns 0 or the system's error code. Destroying the exchange closes what it opened
// (request, connection, root, in that order).
class HttpExchange {
public:
    struct Address {
        bool https = false;
        std::wstring host;
        std::uint16_t port = 0;
        std::wstring path;  // path followed by the query
    };

    virtual ~HttpExchange() = default;
    // Splits the address; false when it cannot.
    virtual bool crack(const std::wstring& url, Address& address) = 0;
    // The root handle, with the time-outs; one retry with the default proxy setting is the
    // exchange's own business.
    virtual std::uint32_t open_session() = 0;
    virtual std::uint32_t connect(const Address& address) = 0;
    // The GET request on a new connection (the previous request and connection are closed). The
    // exchange follows no redirect by itself: `http_request` follows them, address by address.
    virtual std::uint32_t open_request(const Address& address) = 0;
    virtual std::uint32_t send_and_receive(const std::wstring& headers) = 0;
    virtual std::int32_t status_code() = 0;  // 0 when it cannot be read
    // A header's value, UTF-8; empty when the answer has none. `present` tells the two apart.
    virtual std::string header(std::string_view name, bool& present) = 0;
    // The next piece of the body into `buffer`; `got` 0 ends the body.
    virtual std::uint32_t read(std::uint8_t* buffer, std::size_t capacity, std::size_t& got) = 0;
};

// The address a redirect's Location names, seen from the address that answered: absolute, or
// relative to its scheme, host or path.
std::string resolve_location(std::string_view from, std::string_view location);

// Redirects followed per request at most; the answer after the last is taken as it is.
inline constexpr int kMaxRedirects = 10;

// One GET: fills `result` (status, error, flags) and hands the body to `receiver` when the status
// is 200. Redirects (301, 302, 303, 307, 308 with a Location) are followed only to addresses that
// `check_url` accepts, and never from HTTPS to plain HTTP. Returns the answer's Content-Length, -1 when it has none or the exchange failed before
// the body.
std::int64_t http_request(std::string_view url, bool api, HttpResult& result, const HttpReceiver& receiver,
                          HttpExchange& exchange);

// The whole answer into `body`, at most `cap` bytes ("the answer is too large" beyond).
HttpResult http_get(std::string_view url, bool api, std::uint64_t cap, HttpExchange& exchange);

// The most bytes a download may write before it is refused: the announced size when there is one,
// `max_bytes` when nonzero, and in any case no more than an archive may hold (kMaxArchiveBytes), so
// a server that sends more than it announced, or announces nothing, cannot fill the disk.
std::uint64_t download_byte_bound(std::uint64_t expected_size, std::uint64_t max_bytes);

// What `download_file` saw of one transfer, and its verdict: `result` gets the final error and
// status. True when the download succeeded and its file may stay.
struct DownloadOutcome {
    std::int64_t content_length = -1;
    std::uint64_t expected_size = 0;
    bool canceled = false;
    bool write_failed = false;
    bool too_large = false;  // the byte cap was reached
};
bool finish_download(HttpResult& result, const DownloadOutcome& outcome);

}  // namespace mr::update
