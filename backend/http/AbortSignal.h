#pragma once

#include <QObject>

namespace LensBackend {

// Lets a caller abort requests it no longer needs: a transport that was handed the signal
// aborts its request when abort() is called, and the send then fails as cancelled.
// Main thread.
class AbortSignal final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    bool isAborted() const { return m_aborted; }
    void abort()
    {
        if (m_aborted)
            return;
        m_aborted = true;
        Q_EMIT aborted();
    }

Q_SIGNALS:
    void aborted();

private:
    bool m_aborted = false;
};

} // namespace LensBackend
