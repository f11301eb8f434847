#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace Optarium {

// Runs a function once on the next turn of the event loop however often it is asked for, so
// a burst of store signals (a load, a reset) costs one refresh. Owned by the view it serves
// and never runs after that view is gone.
class CoalescedCall final
{
public:
    CoalescedCall(QObject *owner, std::function<void()> call)
        : m_owner(owner), m_call(std::move(call))
    {}

    void schedule()
    {
        if (m_pending)
            return;
        m_pending = true;
        QTimer::singleShot(0, m_owner, [this] {
            if (m_pending)
                run();
        });
    }
    // Runs now; a scheduled run then does nothing.
    void run()
    {
        m_pending = false;
        m_call();
    }
    // Called at the start of a direct refresh, so the scheduled one is dropped.
    void cancel() { m_pending = false; }
    bool pending() const { return m_pending; }

private:
    QObject *m_owner;
    std::function<void()> m_call;
    bool m_pending = false;
};

} // namespace Optarium
