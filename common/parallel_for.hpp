#pragma once
// A parallel for-each over indices: fn(i) for every i in [0, count), each exactly once, on worker
// threads and the calling thread, joined before it returns. Work is handed out one index at a time,
// so uneven items balance themselves.
//
// What a reader must not miss: an exception thrown by fn(i) does not stop the other indices; after
// all have run, the exception of the lowest failing index is rethrown in the caller.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace mr {

// The number of threads a parallel pass uses when asked for 0: one per core (at least one).
inline std::uint32_t parallel_thread_count(std::uint32_t requested) {
    if (requested != 0) return requested;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1u : cores;
}

// Runs fn(i) for i in [0, count) on up to `threads` threads (0: one per core), the caller's included.
template <typename Fn>
void parallel_for(std::size_t count, std::uint32_t threads, Fn&& fn) {
    const std::size_t n_threads = std::min<std::size_t>(parallel_thread_count(threads), count);
    if (n_threads <= 1) {
        std::exception_ptr first;
        for (std::size_t i = 0; i < count; ++i) {
            try {
                fn(i);
            } catch (...) {
                if (!first) first = std::current_exception();
            }
        }
        if (first) std::rethrow_exception(first);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::vector<std::exception_ptr> errors(count);
    const auto work = [&] {
        for (std::size_t i = next.fetch_add(1, std::memory_order_relaxed); i < count;
             i = next.fetch_add(1, std::memory_order_relaxed)) {
            try {
                fn(i);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(n_threads - 1);
    for (std::size_t t = 1; t < n_threads; ++t) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // no more threads: those made and the caller share the work
        }
    }
    work();
    for (std::thread& w : workers) w.join();
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
}

}  // namespace mr
