// SHA-256 of a file, read sequentially in 1 MiB chunks.
#include <windows.h>

#include <memory>

#include "common/win/handle.hpp"
#include "update/win/rules_win.hpp"
#include "update/win/sha256_win.hpp"

namespace mr::update {

std::string file_sha256(std::wstring_view path) {
    const std::wstring name(path);
    // Sharing for reading only keeps writers out while the file is hashed, so its bytes cannot
    // change between two chunks.
    const win::Handle file(CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return {};
    Sha256Hasher hasher;
    if (!hasher.ok()) return {};
    constexpr DWORD kChunk = 1u << 20;
    // The buffer lives on the heap because 1 MiB is as large as a default thread stack.
    const auto buffer = std::make_unique<unsigned char[]>(kChunk);
    return digest_of_chunks(hasher, buffer.get(), kChunk,
                            [&file](unsigned char* into, std::size_t capacity, std::size_t& got) {
                                DWORD n = 0;
                                // At the end of the file ReadFile succeeds with n at 0, so the end
                                // arrives as true with got 0 and a read error as false.
                                if (!ReadFile(file.get(), into, static_cast<DWORD>(capacity), &n, nullptr))
                                    return false;
                                got = n;
                                return true;
                            });
}

}  // namespace mr::update
