#pragma once

#include "backend/session/SharedOutcome.h"

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <memory>
#include <type_traits>

namespace BackendTest {

// The calls of one operation of a fake. A call takes the oldest queued answer, else the
// standing one; without either it waits until the test answers. So a test can script a flow
// up front, or hold a step and release it at the moment it chooses. Main thread only.
template <typename T>
class HeldCall
{
public:
    using Answer = std::function<T()>;

    int count() const { return m_count; }
    bool waiting() const { return !m_waiting.empty(); }

    // Releases the oldest waiting call with this answer, or keeps it for the next call.
    // A released call resumes its caller before this returns.
    void answer(Answer answer)
    {
        if (m_waiting.empty()) {
            m_queued.push_back(std::move(answer));
            return;
        }
        const std::shared_ptr<Pending> pending = m_waiting.front();
        m_waiting.pop_front();
        release(*pending, std::move(answer));
    }
    // Releases the call that began waiting last.
    void answerNewest(Answer answer)
    {
        const std::shared_ptr<Pending> pending = m_waiting.back();
        m_waiting.pop_back();
        release(*pending, std::move(answer));
    }
    template <typename V = T>
    void returns(V value)
    {
        answer([value] { return T(value); });
    }
    void succeeds() requires std::is_void_v<T>
    {
        answer([] {});
    }
    template <typename E>
    void fails(E error)
    {
        answer([error]() -> T { throw error; });
    }

    // The answer of every call that finds nothing queued; hold() makes such calls wait again.
    void always(Answer answer) { m_standing = std::move(answer); }
    template <typename V = T>
    void alwaysReturns(V value)
    {
        always([value] { return T(value); });
    }
    void hold() { m_standing = nullptr; }

    QCoro::Task<T> call()
    {
        ++m_count;
        Answer answer;
        if (!m_queued.empty()) {
            answer = std::move(m_queued.front());
            m_queued.pop_front();
        } else if (m_standing) {
            answer = m_standing;
        } else {
            // The frame keeps `pending`: the fake may be gone when the call is released.
            const auto pending = std::make_shared<Pending>();
            m_waiting.push_back(pending);
            co_await pending->released.wait();
            answer = std::move(pending->answer);
        }
        co_return answer();
    }

private:
    struct Pending
    {
        LensBackend::SharedOutcome released;
        Answer answer;
    };

    static void release(Pending &pending, Answer answer)
    {
        pending.answer = std::move(answer);
        pending.released.finish();
    }

    int m_count = 0;
    std::deque<Answer> m_queued;
    Answer m_standing;
    std::deque<std::shared_ptr<Pending>> m_waiting;
};

} // namespace BackendTest
