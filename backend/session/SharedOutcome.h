#pragma once

#include <coroutine>
#include <exception>
#include <utility>
#include <vector>

namespace LensBackend {

// The end of one piece of work that many coroutines wait for: finish() resumes every
// waiter, and a waiter arriving later finds it done. Rethrows the work's failure in each
// waiter. Main thread only.
class SharedOutcome
{
public:
    bool isDone() const { return m_done; }

    void finish(std::exception_ptr error = nullptr)
    {
        m_done = true;
        m_error = std::move(error);
        const auto waiters = std::exchange(m_waiters, {});
        for (std::coroutine_handle<> waiter : waiters)
            waiter.resume();
    }

    auto wait()
    {
        struct Awaiter
        {
            SharedOutcome *outcome;
            bool await_ready() const noexcept { return outcome->m_done; }
            void await_suspend(std::coroutine_handle<> h) { outcome->m_waiters.push_back(h); }
            void await_resume() const
            {
                if (outcome->m_error)
                    std::rethrow_exception(outcome->m_error);
            }
        };
        return Awaiter{this};
    }

private:
    bool m_done = false;
    std::exception_ptr m_error;
    std::vector<std::coroutine_handle<>> m_waiters;
};

} // namespace LensBackend
