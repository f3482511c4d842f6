#pragma once
// SHA-256 over Windows CNG (BCrypt) (update/win/sha256_win.cpp).

#include "update/sha256.hpp"

#include <array>
#include <cstddef>
#include <string>

namespace mr {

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
