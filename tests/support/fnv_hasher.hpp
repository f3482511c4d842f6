#pragma once
// A stand-in content digest for native tests (FNV-1a, 64 bits): the disc check's copy logic is
// the same whatever the digest; the launcher's SHA-256 is tested under Windows.

#include "update/sha256.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace mr::test {

class FnvHasher final : public mr::ContentHasher {
public:
    void update(const void* data, std::size_t size) override {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) h_ = (h_ ^ p[i]) * 0x100000001B3ull;
    }
    std::string finish_hex() override {
        unsigned char b[8];
        for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(h_ >> (56 - 8 * i));
        return mr::hex_lower(b, 8);
    }

private:
    std::uint64_t h_ = 0xCBF29CE484222325ull;
};

inline std::string fnv_hex(const std::vector<unsigned char>& data) {
    FnvHasher h;
    h.update(data.data(), data.size());
    return h.finish_hex();
}

}  // namespace mr::test
