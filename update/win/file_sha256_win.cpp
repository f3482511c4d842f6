// SHA-256 of a file, read sequentially in 1 MiB chunks.
#include <windows.h>

#include <memory>

#include "common/win/handle.hpp"
#include "update/win/rules_win.hpp"
#include "update/win/sha256_win.hpp"

namespace mr::update {

std::string file_sha256(std::wstring_view path) {
    const std::wstring name(path);
    const win::Handle file(CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return {};
    std::string digest;
    {
        Sha256Hasher hasher;
        if (hasher.ok()) {
            constexpr DWORD kChunk = 1u << 20;
            const auto buffer = std::make_unique<unsigned char[]>(kChunk);
            bool read_ok = true;
            for (;;) {
                DWORD got = 0;
                if (!ReadFile(file.get(), buffer.get(), kChunk, &got, nullptr)) {
                    read_ok = false;
                    break;
                }
                if (got == 0) break;
                hasher.update(buffer.get(), got);
            }
            if (read_ok && hasher.ok()) digest = hasher.finish_hex();
        }
    }
    return digest;
}

}  // namespace mr::update
