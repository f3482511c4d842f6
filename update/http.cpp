/*
 * Decides which addresses may be asked, runs one GET with its redirects over an HttpExchange and
 * judges the outcome. http_request checks an address before the exchange sees it, opens the
 * session once, then repeats connect, open_request and send_and_receive for each redirect it
 * follows; the body of a 200 answer goes to the receiver in chunks. http_get does this with a
 * receiver that collects the body under a cap. For a download, download_byte_bound gives the byte
 * limit and finish_download turns counts and flags into the final status and error.
 */
#include "update/http.hpp"

#include "update/rules.hpp"
#include "update/zip_reader.hpp"
#include "common/text.hpp"

#include <array>
#include <limits>
#include <vector>

namespace mr::update {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

}  // namespace

bool is_loopback_http(std::string_view url, bool port_required) {
    const std::string lower = ascii_lower(url);
    constexpr std::string_view kScheme = "http://";
    if (!lower.starts_with(kScheme)) return false;
    // The authority runs to the first of "/", "?", "#" or the end; a backslash anywhere in it, user
    // info ("@") or a percent escape would let the host that is connected differ from the one
    // compared here, so such an address is never loopback.
    const std::string_view rest = std::string_view(lower).substr(kScheme.size());
    const std::size_t authority_end = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, authority_end);
    const std::string_view after = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
    if (authority.find_first_of("@\\%[]") != std::string_view::npos) return false;
    const std::size_t colon = authority.find(':');
    const std::string_view host = authority.substr(0, colon);
    if (host != "127.0.0.1" && host != "localhost") return false;
    // With the port optional, "localhost/" after the scheme passes here, while a bare "localhost"
    // or "localhost?x" does not.
    if (colon == std::string_view::npos) return !port_required && !after.empty() && after.front() == '/';
    const std::string_view port = authority.substr(colon + 1);
    // Five digits at most keep value at 99999 or below, so it cannot overflow before the range
    // check. A second colon in the authority ends up in port and fails the digit test.
    if (port.empty() || port.size() > 5) return false;
    std::uint32_t value = 0;
    for (const char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value >= 1 && value <= 65535;
}

bool check_url(std::string_view url) {
    const std::string lower = ascii_lower(url);
    // The scheme alone is 8 characters, so at least one more must follow; splitting what follows
    // is left to crack.
    if (lower.starts_with("https://")) return lower.size() > 8;
    return is_loopback_http(url, false);
}

bool is_offline_error(std::uint32_t code) {
    static constexpr std::array<std::uint32_t, 6> kOffline = {12002, 12007, 12029, 12030, 12100, 12178};
    for (const auto c : kOffline) {
        if (c == code) return true;
    }
    return false;
}

// A 403 can also be a plain refusal, so it counts only together with a used-up quota; a 429 needs
// no header.
bool is_rate_limited(std::int32_t status, std::string_view remaining_header) {
    return status == 429 || (status == 403 && remaining_header == "0");
}

std::int64_t parse_content_length(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // Blank text must not become 0, which would announce an empty body and fail a download that
    // received bytes.
    if (text.empty()) return -1;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return -1;
        const int digit = c - '0';
        // Tests before multiplying, since signed overflow is undefined: after 922337203685477580 a
        // last digit 7 still fits and gives the 63-bit maximum, while 8 lowers the quotient to
        // 922337203685477579 and is refused.
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return -1;
        value = value * 10 + digit;
    }
    return value;
}

std::string resolve_location(std::string_view from, std::string_view location) {
    const std::size_t scheme_end = from.find("://");
    if (location.find("://") != std::string_view::npos || scheme_end == std::string_view::npos) {
        return std::string(location);
    }
    if (location.substr(0, 2) == "//")
        return std::string(from.substr(0, scheme_end + 1)) + std::string(location);
    const std::size_t path_start = from.find('/', scheme_end + 3);
    const std::string_view origin = from.substr(0, path_start);
    if (!location.empty() && location.front() == '/') return std::string(origin) + std::string(location);
    if (path_start == std::string_view::npos) return std::string(origin) + "/" + std::string(location);
    std::string_view path = from.substr(path_start);
    // The query goes first, or a slash inside it would be taken for the end of the directory. From
    // the path "/x/y?q=a/b", the location "z" gives "/x/z".
    path = path.substr(0, path.find_first_of("?#"));
    return std::string(origin) + std::string(path.substr(0, path.rfind('/') + 1)) + std::string(location);
}

std::int64_t http_request(std::string_view url, bool api, HttpResult& result, const HttpReceiver& receiver,
                          HttpExchange& exchange) {
    if (!check_url(url)) {
        result.error = "refused address (https only): " + std::string(url);
        return -1;
    }
    std::string current(url);
    HttpExchange::Address address;
    if (!exchange.crack(utf8_to_utf16(current), address)) {
        result.error = "bad address: " + current;
        return -1;
    }
    // One session serves all redirects, so it is opened before the loop; a failure here or in
    // connect counts as offline whatever the code, while send_and_receive asks is_offline_error.
    if (const std::uint32_t code = exchange.open_session(); code != 0) {
        result.offline = true;
        result.error = "network unavailable (" + windows_error_text(code) + ")";
        return -1;
    }
    const std::wstring headers =
        api ? L"Accept: application/vnd.github+json\r\nX-GitHub-Api-Version: 2022-11-28\r\n"
            : L"Accept: application/octet-stream\r\n";
    for (int redirects = 0;; ++redirects) {
        if (const std::uint32_t code = exchange.connect(address); code != 0) {
            result.offline = true;
            result.error = "cannot connect (" + windows_error_text(code) + ")";
            return -1;
        }
        if (const std::uint32_t code = exchange.open_request(address); code != 0) {
            result.error = "cannot open the request (" + windows_error_text(code) + ")";
            return -1;
        }
        if (const std::uint32_t code = exchange.send_and_receive(headers); code != 0) {
            if (is_offline_error(code)) {
                result.offline = true;
                result.error = "no connection to " + utf16_to_utf8(address.host);
            } else {
                result.error = "the request failed (" + windows_error_text(code) + ")";
            }
            return -1;
        }
        const std::int32_t status = exchange.status_code();
        const bool redirect =
            status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        bool has_location = false;
        const std::string location = redirect ? exchange.header("Location", has_location) : std::string();
        // After ten followed redirects an eleventh is not followed: it leaves the loop as the
        // final answer and is reported below as a status other than 200.
        if (!redirect || !has_location || redirects == kMaxRedirects) break;
        const std::string next = resolve_location(current, location);
        // check_url alone would let an HTTPS answer lead to plain HTTP on the loopback host, so
        // the change of scheme is tested separately.
        const bool leaves_https =
            ascii_lower(current).rfind("https://", 0) == 0 && ascii_lower(next).rfind("https://", 0) != 0;
        if (!check_url(next) || leaves_https) {
            result.error = "refused address (https only): " + next;
            return -1;
        }
        if (!exchange.crack(utf8_to_utf16(next), address)) {
            result.error = "bad address: " + next;
            return -1;
        }
        // The next relative Location is resolved against the address that sent it, not against the
        // first one.
        current = next;
    }
    result.status = exchange.status_code();
    bool present = false;
    if (is_rate_limited(result.status, exchange.header("X-RateLimit-Remaining", present)))
        result.rate_limited = true;
    const std::string length_text = exchange.header("Content-Length", present);
    const std::int64_t length = present ? parse_content_length(length_text) : -1;
    // The body of such an answer is not read; the caller learns of the failure from error, as the
    // length is returned all the same.
    if (result.status != 200) {
        result.error = result.rate_limited ? "GitHub's request limit was reached; try again later"
                                           : "the server answered " + std::to_string(result.status);
        return length;
    }
    std::vector<std::uint8_t> buffer(kChunk);
    for (;;) {
        std::size_t got = 0;
        if (const std::uint32_t code = exchange.read(buffer.data(), buffer.size(), got); code != 0) {
            result.error = "the transfer was interrupted (" + windows_error_text(code) + ")";
            // The 200 already stored would otherwise look like a complete answer.
            result.status = -1;
            break;
        }
        if (got == 0) break;
        if (!receiver(buffer.data(), got)) {
            result.status = -1;
            break;
        }
    }
    return length;
}

HttpResult http_get(std::string_view url, bool api, std::uint64_t cap, HttpExchange& exchange) {
    HttpResult result;
    http_request(
        url, api, result,
        [&](const std::uint8_t* bytes, std::size_t count) {
            // Tested before appending, so the body never passes the cap and exactly cap bytes are
            // still accepted. After a stop the part already received stays in body, so callers
            // must look at status or error first.
            if (result.body.size() + count > cap) {
                result.error = "the answer is too large";
                return false;
            }
            result.body.append(reinterpret_cast<const char*>(bytes), count);
            return true;
        },
        exchange);
    return result;
}

// Zero means "no such limit" for both parameters. With 500 expected and a maximum of 300 the bound
// is 300, provided kMaxArchiveBytes is not smaller.
std::uint64_t download_byte_bound(std::uint64_t expected_size, std::uint64_t max_bytes) {
    std::uint64_t bound = kMaxArchiveBytes;
    if (expected_size != 0 && expected_size < bound) bound = expected_size;
    if (max_bytes != 0 && max_bytes < bound) bound = max_bytes;
    return bound;
}

bool finish_download(HttpResult& result, const DownloadOutcome& outcome) {
    bool ok = result.status == 200 && result.error.empty() && !outcome.write_failed && !outcome.canceled &&
              !outcome.too_large;
    // bytes_received must be final by now. The announced length is compared first, the expected
    // size only if that agrees: 100 bytes received of 100 announced but 120 expected gives "100 of
    // 120 bytes".
    if (ok && outcome.content_length >= 0 &&
        static_cast<std::uint64_t>(outcome.content_length) != result.bytes_received) {
        result.error = "the download is incomplete";
        ok = false;
    } else if (ok && outcome.expected_size != 0 && outcome.expected_size != result.bytes_received) {
        result.error = "the download is incomplete (" + std::to_string(result.bytes_received) + " of " +
                       std::to_string(outcome.expected_size) + " bytes)";
        ok = false;
    }
    // These texts replace any earlier one, and a cancel outranks a failed write. too_large gets no
    // text of its own, so without an earlier one it ends as "the download failed".
    if (outcome.canceled) {
        result.error = "canceled";
    } else if (outcome.write_failed) {
        result.error = "the disk is full or not writable";
    }
    if (ok) return true;
    if (result.error.empty()) result.error = "the download failed";
    // A failed download must not keep 200; other statuses, such as 404, stay as the server sent
    // them.
    if (result.status == 200) result.status = -1;
    return false;
}

}  // namespace mr::update
