#pragma once
// Access to the loopback release server that the script around these tests started
// (tests/support/release_server.py): its ports, its folder and its request log.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mr::test {

// The port of one of the server's listeners ("HTTP", "HTTP2", "CLOSED", "TLS_SELF").
std::string server_port(std::string_view name);
// "http://127.0.0.1:<port>" and the like.
std::string server_url(std::string_view scheme_host, std::string_view port_name, std::string_view path);
// The folder the server serves.
std::filesystem::path server_root();
// Writes a file the server answers for `path` (leading "/"), and its answer settings (JSON).
void serve(std::string_view path, std::string_view body);
void serve_meta(std::string_view path, std::string_view meta_json);
// Request lines ("name path") logged since the last clear.
std::vector<std::string> server_requests();
// Bodies the client stopped taking ("name path sent-bytes total-bytes") since the last clear.
std::vector<std::string> server_broken_transfers();
// Clears both logs.
void clear_server_requests();

}  // namespace mr::test
