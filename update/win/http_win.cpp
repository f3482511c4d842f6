// The HTTP exchange over WinHTTP, and the two client calls built on it.
#include "update/win/update_net.hpp"

#include "common/win/handle.hpp"
#include "update/rules.hpp"
#include "common/text.hpp"

#include <windows.h>
#include <winhttp.h>

#include <utility>
#include <vector>

namespace mr::update {

namespace {

// WinHTTP signals a failed open with null and its handles must go to WinHttpCloseHandle, not
// CloseHandle, hence these traits.
struct InternetHandleTraits {
    using value_type = HINTERNET;
    static HINTERNET empty() noexcept { return nullptr; }
    static bool valid(HINTERNET h) noexcept { return h != nullptr; }
    static bool close(HINTERNET h) noexcept { return WinHttpCloseHandle(h) != 0; }
};
// A WinHTTP handle (session, connection or request).
using InternetHandle = win::Owner<InternetHandleTraits>;

// Holds one session, one connection and one request at a time. The calls build on each other:
// open_session, connect, open_request, send_and_receive, and then status_code, header and read.
// The steps that return a number give 0 on success and the Windows error code otherwise.
class WinHttpExchange final : public HttpExchange {
public:
    ~WinHttpExchange() override {
        // Request, connection, root.
        request_.reset();
        connection_.reset();
        session_.reset();
    }

    bool crack(const std::wstring& url, Address& address) override {
        // A component that does not fit its buffer makes WinHttpCrackUrl fail, so an overlong
        // address is refused rather than cut short.
        std::vector<wchar_t> host(257), path(2049), extra(2049);
        URL_COMPONENTS parts{};
        parts.dwStructSize = sizeof parts;
        parts.lpszHostName = host.data();
        parts.dwHostNameLength = 256;
        parts.lpszUrlPath = path.data();
        parts.dwUrlPathLength = 2048;
        parts.lpszExtraInfo = extra.data();
        parts.dwExtraInfoLength = 2048;
        // A null pointer with a nonzero length asks for the scheme to be parsed without a copy of
        // its text; nScheme is what gets used.
        parts.dwSchemeLength = static_cast<DWORD>(-1);
        if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return false;
        address.https = parts.nScheme == INTERNET_SCHEME_HTTPS;
        address.host.assign(host.data(), parts.dwHostNameLength);
        address.port = parts.nPort;
        address.path.assign(path.data(), parts.dwUrlPathLength);
        // The extra info starts with its own '?', so "/list" and "?page=2" join to "/list?page=2",
        // the form the request needs.
        address.path.append(extra.data(), parts.dwExtraInfoLength);
        return true;
    }

    std::uint32_t open_session() override {
        const std::wstring agent = utf8_to_utf16(kUserAgent);
        session_ = InternetHandle(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                              WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
        // Windows before 8.1 does not know the automatic proxy type; there the session is opened
        // with the default proxy settings instead.
        if (!session_) {
            session_ = InternetHandle(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                                  WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
        }
        if (!session_) return GetLastError();
        // Milliseconds for resolving the name, connecting, sending and receiving: 10, 10, 15 and
        // 30 seconds.
        WinHttpSetTimeouts(session_.get(), 10000, 10000, 15000, 30000);
        return 0;
    }

    std::uint32_t connect(const Address& address) override {
        // The old request hangs on the connection about to be replaced, so it goes first. The
        // session stays, which lets one exchange move on to another host.
        request_.reset();
        connection_ = InternetHandle(WinHttpConnect(session_.get(), address.host.c_str(), address.port, 0));
        return connection_ ? 0 : GetLastError();
    }

    std::uint32_t open_request(const Address& address) override {
        // The secure flag turns TLS on, not the port: port 443 without it would carry plain HTTP.
        request_ = InternetHandle(WinHttpOpenRequest(connection_.get(), L"GET", address.path.c_str(), nullptr,
                                                     WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                     address.https ? WINHTTP_FLAG_SECURE : 0));
        if (!request_) return GetLastError();
        // Redirects are followed by the caller, each address checked before it is asked.
        DWORD features = WINHTTP_DISABLE_REDIRECTS;
        if (!WinHttpSetOption(request_.get(), WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features)) {
            return GetLastError();
        }
        return 0;
    }

    std::uint32_t send_and_receive(const std::wstring& headers) override {
        // A length of -1 lets WinHTTP measure the zero-terminated headers itself. The response
        // must have been received before the status or a header can be queried.
        if (!WinHttpSendRequest(request_.get(), headers.c_str(), static_cast<DWORD>(-1L),
                                WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
            !WinHttpReceiveResponse(request_.get(), nullptr)) {
            return GetLastError();
        }
        return 0;
    }

    std::int32_t status_code() override {
        DWORD status = 0, size = sizeof status;
        if (!WinHttpQueryHeaders(request_.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
            // 0 is no HTTP status, so a test for 200 fails as it should.
            return 0;
        }
        return static_cast<std::int32_t>(status);
    }

    std::string header(std::string_view name, bool& present) override {
        present = false;
        const std::wstring wide = utf8_to_utf16(name);
        DWORD size = 0;
        // This call passes no buffer and is meant to fail: ERROR_INSUFFICIENT_BUFFER says the
        // header exists and leaves its size in bytes. For a missing header the error is a
        // different one and `present` stays false.
        WinHttpQueryHeaders(request_.get(), WINHTTP_QUERY_CUSTOM, wide.c_str(), WINHTTP_NO_OUTPUT_BUFFER,
                            &size, WINHTTP_NO_HEADER_INDEX);
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
        // The size counts bytes, so 20 bytes give 10 characters plus one spare. After the second
        // call it no longer includes the terminator, and the view below ends with the text.
        std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1);
        if (!WinHttpQueryHeaders(request_.get(), WINHTTP_QUERY_CUSTOM, wide.c_str(), buffer.data(), &size,
                                 WINHTTP_NO_HEADER_INDEX)) {
            return {};
        }
        present = true;
        return utf16_to_utf8(std::wstring_view(buffer.data(), size / sizeof(wchar_t)));
    }

    std::uint32_t read(std::uint8_t* buffer, std::size_t capacity, std::size_t& got) override {
        DWORD n = 0;
        if (!WinHttpReadData(request_.get(), buffer, static_cast<DWORD>(capacity), &n)) return GetLastError();
        // Success with 0 bytes marks the end of the body.
        got = n;
        return 0;
    }

private:
    InternetHandle session_;
    InternetHandle connection_;
    InternetHandle request_;
};

}  // namespace

std::unique_ptr<HttpExchange> make_winhttp_exchange() { return std::make_unique<WinHttpExchange>(); }

HttpResult http_get(std::string_view url, bool api, std::uint64_t cap) {
    const auto exchange = make_winhttp_exchange();
    return http_get(url, api, cap, *exchange);
}

HttpResult download_file(std::string_view url, const std::wstring& path, std::uint64_t expected_size,
                         const DownloadProgress& progress, const std::atomic<bool>* cancel,
                         std::uint64_t max_bytes) {
    HttpResult result;
    // CREATE_NEW refuses an existing file, so the deletion at the end can only hit a file this
    // call created. Nobody else can open it while it is being written.
    win::Handle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        result.error = "cannot write " + utf16_to_utf8(path);
        return result;
    }
    DownloadOutcome outcome;
    outcome.expected_size = expected_size;
    const std::uint64_t bound = download_byte_bound(expected_size, max_bytes);
    {
        const auto exchange = make_winhttp_exchange();
        // The callback refuses a chunk by returning false, after noting the reason in `outcome`
        // for finish_download. Cancelling is noticed when the next chunk arrives.
        outcome.content_length = http_request(
            url, false, result,
            [&](const std::uint8_t* bytes, std::size_t count) {
                if (cancel != nullptr && cancel->load()) {
                    outcome.canceled = true;
                    return false;
                }
                // Tested before writing, so the file never grows past the bound: with a bound of
                // 1000 and 900 received, a chunk of 200 is refused whole.
                if (result.bytes_received + count > bound) {
                    outcome.too_large = true;
                    // download_and_stage compares this exact text to choose its own message;
                    // change both together.
                    result.error = "the answer is too large";
                    return false;
                }
                DWORD written = 0;
                if (!WriteFile(file.get(), bytes, static_cast<DWORD>(count), &written, nullptr) ||
                    written != count) {
                    outcome.write_failed = true;
                    return false;
                }
                result.bytes_received += count;
                if (progress) progress(result.bytes_received, expected_size);
                return true;
            },
            *exchange);
    }
    // Closed before the possible deletion, which would fail while this unshared handle is open. A
    // failed close counts as a failed write.
    if (!file.close()) outcome.write_failed = true;
    if (!finish_download(result, outcome)) DeleteFileW(path.c_str());
    return result;
}

}  // namespace mr::update
