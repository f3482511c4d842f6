#pragma once
// The update rules that ask Windows: file digests through CNG and the scan for running games
// (update/win/file_sha256_win.cpp, update/win/processes_win.cpp).

#include "update/rules.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mr::update {

// SHA-256 of the file's bytes as 64 lower-case hexadecimal digits, streamed through
// one 1 MiB buffer; empty when the file cannot be opened or read or hashing is unavailable.
std::string file_sha256(std::wstring_view path);

// Ids of the running mr_view.exe processes whose program lies in `install_folder`.
std::vector<std::uint32_t> find_game_processes(std::wstring_view install_folder);

}  // namespace mr::update
