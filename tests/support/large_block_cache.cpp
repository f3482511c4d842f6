// The test programs' global operator new and delete, which keep a few freed large blocks for the
// next request of the same size.
//
// Nearly every test makes and drops 32 MiB EE images, and both the C library (glibc, and the
// sanitizers' allocator) and the Windows heap map every block that large on its own: each new image
// is fresh memory whose 8,192 pages the kernel faults in one by one. On the virtual machines the
// tests run on that costs about a sixth of a second per image, while filling a block that is
// already mapped takes two milliseconds. The allocations stay the same: each request still gets its
// own block (uninitialised, as from any operator new; a vector zeroes it as always).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

// Blocks this large and larger are kept when freed, up to kKeptBlocks of them: when all places
// are taken, the block kept longest ago makes room (sizes that come back stay, one-offs go).
constexpr std::size_t kLargeBlock = std::size_t{1} << 20;
constexpr int kKeptBlocks = 8;

// Every block starts with its requested size, so that operator delete knows whether to keep it;
// 16 bytes, so the caller's part keeps the default new alignment.
struct alignas(16) Header {
    std::size_t size;
};

struct Kept {
    Header* block;
    std::size_t size;
    std::uint64_t when;
};

Kept kept[kKeptBlocks];
std::uint64_t kept_clock = 0;
std::atomic_flag kept_busy = ATOMIC_FLAG_INIT;

// Only large blocks take the lock: a few per test, never held for long.
class KeptLock {
public:
    KeptLock() {
        while (kept_busy.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~KeptLock() { kept_busy.clear(std::memory_order_release); }
    KeptLock(const KeptLock&) = delete;
    KeptLock& operator=(const KeptLock&) = delete;
};

Header* take_kept(std::size_t size) {
    const KeptLock lock;
    for (Kept& k : kept) {
        if (k.block != nullptr && k.size == size) {
            Header* block = k.block;
            k.block = nullptr;
            return block;
        }
    }
    return nullptr;
}

// Keeps the block; returns the one that made room for it (to be freed), or null.
Header* keep(Header* block, std::size_t size) {
    const KeptLock lock;
    Kept* place = &kept[0];
    for (Kept& k : kept) {
        if (k.block == nullptr) {
            place = &k;
            break;
        }
        if (k.when < place->when) place = &k;
    }
    Header* dropped = place->block;
    *place = Kept{block, size, ++kept_clock};
    return dropped;
}

}  // namespace

void* operator new(std::size_t size) {
    if (size > SIZE_MAX - sizeof(Header)) throw std::bad_alloc();
    Header* block = size >= kLargeBlock ? take_kept(size) : nullptr;
    while (block == nullptr) {
        block = static_cast<Header*>(std::malloc(sizeof(Header) + size));
        if (block != nullptr) break;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
    block->size = size;
    return block + 1;
}

void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    Header* block = static_cast<Header*>(p) - 1;
    if (block->size >= kLargeBlock) block = keep(block, block->size);
    std::free(block);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

// The array forms share the blocks (a GuardList's bitmap is one).
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

// The nothrow forms too, so that every block operator delete sees came from the operator new above
// (a sanitizer runtime has its own nothrow forms otherwise; std::stable_sort's buffer uses them).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }
