#pragma once
// Incremental content digests. `ContentHasher` is the interface through which the disc check and
// the file digests feed bytes, so their logic runs natively in tests with another digest;
// `Sha256Hasher` (update/win/sha256_win.hpp) is the one SHA-256, over Windows CNG (BCrypt).

#include <cstddef>
#include <functional>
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

// Reads one chunk into `buffer` (at most `capacity` bytes); `got` 0 at the end. False when the
// read failed.
using ChunkReader = std::function<bool(unsigned char* buffer, std::size_t capacity, std::size_t& got)>;

// Feeds `hasher` every chunk that `read` gives until the end and returns the digest; empty when a
// read failed, so that a file that could not be read whole never passes for some content.
inline std::string digest_of_chunks(ContentHasher& hasher, unsigned char* buffer, std::size_t capacity,
                                    const ChunkReader& read) {
    for (;;) {
        std::size_t got = 0;
        if (!read(buffer, capacity, got)) return {};
        if (got == 0) break;
        hasher.update(buffer, got);
    }
    return hasher.finish_hex();
}

}  // namespace mr
