#pragma once
// A parallel for-each over indices: fn(i) for every i in [0, count), each exactly once, on the
// program's worker threads and the calling thread, all done before it returns. Indices are handed
// out one at a time, so uneven items balance themselves.
//
// What a reader must not miss: the workers live for the whole program and wait between calls, so a
// call costs no thread creation, and it waits only for the items, never for a worker that the
// system has not scheduled yet. An exception thrown by fn(i) does not stop the other indices; after
// all have run, the exception of the lowest failing index is rethrown in the caller. A call made
// while another is running (from fn itself, or from another thread) runs its items on its own
// thread instead of waiting.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <type_traits>
#include <vector>

namespace mr {

// The number of threads a parallel pass uses when asked for 0: one per core (at least one).
std::uint32_t parallel_thread_count(std::uint32_t requested);

namespace parallel_detail {

// One call's items as the workers see them.
struct Job {
    void (*run)(void* fn, std::size_t i) = nullptr;
    void* fn = nullptr;
    std::size_t count = 0;
    std::vector<std::exception_ptr>* errors = nullptr;
};

// Runs the job's items on up to `threads` threads, the caller's included. False when the workers
// are busy with another call (nothing ran then).
bool run_on_workers(const Job& job, std::uint32_t threads);

}  // namespace parallel_detail

// Runs fn(i) for i in [0, count) on up to `threads` threads (0: one per core), the caller's included.
template <typename Fn>
void parallel_for(std::size_t count, std::uint32_t threads, Fn&& fn) {
    std::vector<std::exception_ptr> errors(count);
    parallel_detail::Job job;
    job.run = [](void* f, std::size_t i) { (*static_cast<std::remove_reference_t<Fn>*>(f))(i); };
    job.fn = const_cast<void*>(static_cast<const void*>(&fn));
    job.count = count;
    job.errors = &errors;
    if (count == 0) return;
    if (parallel_thread_count(threads) <= 1 || count == 1 || !parallel_detail::run_on_workers(job, threads)) {
        for (std::size_t i = 0; i < count; ++i) {
            try {
                fn(i);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    }
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
}

}  // namespace mr
