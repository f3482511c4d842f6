#pragma once
// Incremental content digests. `ContentHasher` is the interface through which the disc check and
// the file digests feed bytes, so their logic runs natively in tests with another digest;
// `Sha256Hasher` is the one SHA-256, over Windows CNG (BCrypt), built only for Windows.

#include <array>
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

// SHA-256 over the "SHA256" provider of Windows CNG. When the provider or the hash object cannot
// be obtained, or hashing fails, `ok` is false, updates are ignored, `finish` gives 32 zero bytes
// and `finish_hex` an empty text (a failed digest never passes for the digest of some content).
class Sha256Hasher final : public ContentHasher {
public:
    using Digest = std::array<unsigned char, 32>;

    Sha256Hasher();
    ~Sha256Hasher() override;
    Sha256Hasher(const Sha256Hasher&) = delete;
    Sha256Hasher& operator=(const Sha256Hasher&) = delete;

    bool ok() const { return ok_; }
    void update(const void* data, std::size_t size) override;
    // The 32-byte digest (zeros when the hasher is not ok or hashing failed).
    Digest finish();
    // The digest's hex digits; empty when the hasher is not ok or hashing failed.
    std::string finish_hex() override;

private:
    bool finish_into(Digest& digest);

    void* algorithm_ = nullptr;  // BCRYPT_ALG_HANDLE
    void* hash_ = nullptr;       // BCRYPT_HASH_HANDLE
    bool ok_ = false;
};

}  // namespace mr
