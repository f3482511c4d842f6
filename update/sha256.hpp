#pragma once
// Incremental content digests. `ContentHasher` is the interface through which the disc check and
// the file digests feed bytes, so their logic runs natively in tests with another digest;
// `Sha256Hasher` (update/win/sha256_win.hpp) is the one SHA-256, over Windows CNG (BCrypt).

#include <cstddef>
#include <string>

namespace mr {

class ContentHasher {
public:
    virtual ~ContentHasher() = default;
    virtual void update(const void* data, std::size_t size) = 0;
    // The digest as lower-case hexadecimal digits; call once, after the last update. Empty when
    // the digest could not be computed.
    virtual std::string finish_hex() = 0;
};

// Lower-case hexadecimal digits of bytes, high nibble first.
inline std::string hex_lower(const unsigned char* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(size * 2, '0');
    for (std::size_t i = 0; i < size; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    return out;
}

}  // namespace mr
