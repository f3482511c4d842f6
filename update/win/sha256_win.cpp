// SHA-256 over Windows CNG.
#include "update/win/sha256_win.hpp"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

namespace mr {

// Each step may fail and return early. The handles obtained so far are already in the members, so
// the destructor releases exactly those, and ok_ turns true only at the end.
Sha256Hasher::Sha256Hasher() {
    BCRYPT_ALG_HANDLE alg = nullptr;
    if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0) return;
    algorithm_ = alg;
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0) < 0) return;
    hash_ = hash;
    ok_ = true;
}

// The hash object goes before the provider it was created from.
Sha256Hasher::~Sha256Hasher() {
    if (hash_) BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(hash_));
    if (algorithm_) BCryptCloseAlgorithmProvider(static_cast<BCRYPT_ALG_HANDLE>(algorithm_), 0);
}

void Sha256Hasher::update(const void* data, std::size_t size) {
    auto* p = static_cast<unsigned char*>(const_cast<void*>(data));
    // BCryptHashData takes at most 4 GiB - 1 per call.
    while (ok_ && size > 0) {
        // Slices of 1 GiB fit a ULONG: 2.5 GiB goes in as 1, 1 and 0.5 GiB. A failed slice clears
        // ok_ and ends the loop.
        const ULONG n = static_cast<ULONG>(std::min<std::size_t>(size, 0x40000000u));
        if (BCryptHashData(static_cast<BCRYPT_HASH_HANDLE>(hash_), p, n, 0) < 0) ok_ = false;
        p += n;
        size -= n;
    }
}

bool Sha256Hasher::finish_into(Digest& digest) {
    digest.fill(0);
    const bool done = ok_ && BCryptFinishHash(static_cast<BCRYPT_HASH_HANDLE>(hash_), digest.data(),
                                              static_cast<ULONG>(digest.size()), 0) >= 0;
    // Cleared again in case the failed call left some bytes behind.
    if (!done) digest.fill(0);
    ok_ = false;  // a finished hash object takes no more data
    return done;
}

Sha256Hasher::Digest Sha256Hasher::finish() {
    Digest digest{};
    finish_into(digest);
    return digest;
}

std::string Sha256Hasher::finish_hex() {
    Digest d{};
    // The flag is needed here because a zeroed digest would still turn into 64 valid-looking
    // digits.
    if (!finish_into(d)) return {};
    return hex_lower(d.data(), d.size());
}

}  // namespace mr
