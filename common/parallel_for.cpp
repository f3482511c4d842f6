#include "common/parallel_for.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace mr {

std::uint32_t parallel_thread_count(std::uint32_t requested) {
    if (requested != 0) return requested;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1u : cores;
}

namespace parallel_detail {

namespace {

// The program's workers: one fewer than the cores, made on first use and never ended (they wait
// for work until the process exits, so no exit path has to join them).
class Workers {
public:
    Workers() {
        const std::uint32_t n = parallel_thread_count(0) - 1;
        for (std::uint32_t k = 0; k < n; ++k) {
            try {
                threads_.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break;  // no more threads: fewer workers
            }
        }
        for (std::thread& t : threads_) t.detach();
    }

    bool run(const Job& job, std::uint32_t threads) {
        std::unique_lock<std::mutex> busy(call_, std::try_to_lock);
        if (!busy.owns_lock()) return false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = &job;
            next_.store(0, std::memory_order_relaxed);
            done_ = 0;
            helpers_allowed_ = threads - 1;
            ++generation_;
        }
        wake_.notify_all();
        take_items(job);
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [&] { return done_ == job.count && helpers_inside_ == 0; });
        job_ = nullptr;  // workers that wake from now on find nothing to do
        return true;
    }

private:
    void take_items(const Job& job) {
        std::size_t ran = 0;
        for (std::size_t i = next_.fetch_add(1, std::memory_order_relaxed); i < job.count;
             i = next_.fetch_add(1, std::memory_order_relaxed)) {
            try {
                job.run(job.fn, i);
            } catch (...) {
                (*job.errors)[i] = std::current_exception();
            }
            ++ran;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        done_ += ran;
        if (done_ == job.count) finished_.notify_all();
    }

    void work() {
        std::uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return generation_ != seen; });
            seen = generation_;
            if (!job_ || helpers_allowed_ == 0) continue;
            --helpers_allowed_;
            ++helpers_inside_;
            const Job* job = job_;
            lock.unlock();
            take_items(*job);
            lock.lock();
            --helpers_inside_;
            if (helpers_inside_ == 0) finished_.notify_all();
        }
    }

    std::mutex call_;  // one call at a time
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    const Job* job_ = nullptr;
    std::atomic<std::size_t> next_{0};
    std::size_t done_ = 0;
    std::uint32_t helpers_allowed_ = 0;
    std::uint32_t helpers_inside_ = 0;
    std::uint64_t generation_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace

bool run_on_workers(const Job& job, std::uint32_t threads) {
    static Workers* const workers = new Workers;  // lives as long as the process
    return workers->run(job, parallel_thread_count(threads));
}

}  // namespace parallel_detail

}  // namespace mr
