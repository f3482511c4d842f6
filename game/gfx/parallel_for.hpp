#pragma once
// A parallel for-each over the indices 0..count-1: the calling thread and up to
// hardware_concurrency - 1 helper threads take indices from one shared counter. Every index runs
// once; the call returns when all have finished. The first exception thrown (by index order of
// being caught) is rethrown on the calling thread after all threads have stopped.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace mr {

template <typename Body>
void parallel_for_each_index(std::size_t count, Body&& body) {
    if (count == 0) return;
    const std::size_t hardware = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t helpers = std::min(hardware, count) - 1;
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failure_lock;
    auto work = [&] {
        for (;;) {
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= count) return;
            try {
                body(i);
            } catch (...) {
                const std::lock_guard<std::mutex> hold(failure_lock);
                if (!failure) failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    for (std::size_t t = 0; t < helpers; ++t) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace mr
