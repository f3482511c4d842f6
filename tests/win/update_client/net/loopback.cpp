/*
 * Finds the release server's ports and folder through environment variables and works on that
 * folder directly: tests place bodies and answer settings there and read the two logs back line by
 * line. Both kinds of lookup share one helper, which records a test failure and gives an empty
 * string for an unset variable, so the caller carries on with an empty port or path. The logs span
 * tests, so a test that counts requests clears them first.
 */
#include "loopback.hpp"

#include "tests/support/release_site_builder.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace mr::test {

namespace {

std::string env(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    if (v == nullptr) {
        ADD_FAILURE() << name
                      << " is not set: run these tests through the script that "
                         "starts the release server";
        return {};
    }
    return v;
}

}  // namespace

std::string server_port(std::string_view name) { return env("MR_TEST_PORT_" + std::string(name)); }

std::string server_url(std::string_view scheme_host, std::string_view port_name, std::string_view path) {
    return std::string(scheme_host) + ":" + server_port(port_name) + std::string(path);
}

std::filesystem::path server_root() { return std::filesystem::path(env("MR_TEST_SERVER_ROOT")); }

void serve(std::string_view path, std::string_view body) {
    // substr(1) drops the leading slash; a path that kept it would replace the server folder in
    // the join instead of extending it. An empty path throws.
    ASSERT_TRUE(write_bytes(server_root() / std::string(path.substr(1)), body)) << path;
}

void serve_meta(std::string_view path, std::string_view meta_json) {
    ASSERT_TRUE(write_bytes(server_root() / (std::string(path.substr(1)) + ".meta.json"), meta_json)) << path;
}

namespace {

std::vector<std::string> log_lines(const char* name) {
    std::istringstream in(read_file_bytes(server_root() / name));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

std::vector<std::string> server_requests() { return log_lines("requests.log"); }

std::vector<std::string> server_broken_transfers() { return log_lines("broken.log"); }

void clear_server_requests() {
    std::error_code ec;
    std::filesystem::remove(server_root() / "requests.log", ec);
    std::filesystem::remove(server_root() / "broken.log", ec);
}

}  // namespace mr::test
