#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Runs `work` on a thread of its own and tells whether it returned within `limit`, so a call
// that never returns fails a test instead of blocking it. Such a thread is left running:
// `work` owns what it uses.
inline bool returnsWithin(std::chrono::milliseconds limit, std::function<void()> work)
{
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable done;
        bool returned = false;
    };
    const auto shared = std::make_shared<Shared>();
    std::thread([shared, work = std::move(work)] {
        work();
        const std::lock_guard lock(shared->mutex);
        shared->returned = true;
        shared->done.notify_one();
    }).detach();
    std::unique_lock lock(shared->mutex);
    return shared->done.wait_for(lock, limit, [&] { return shared->returned; });
}
