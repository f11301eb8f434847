/*
 * Both waits work alike: guard the owner with a QPointer, copy the sleep function so that the wait
 * does not depend on this object, wait through slept(), and read the token again only if the wait
 * ran its course and the owner still exists.
 */
#include "backend/account/TurnstileTiming.h"

#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTimer>

namespace LensBackend {

namespace {

QCoro::Task<> preciseSleep(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    // Started before the await, because QCoro takes an inactive timer as finished and would not
    // wait.
    timer.start(duration);
    // Awaited as a timer: awaiting its private timeout signal binds a null argument.
    co_await timer;
}

// Runs the sleep; false when it was cut short.
QCoro::Task<bool> slept(TurnstileTiming::Sleep sleep, std::chrono::milliseconds duration)
{
    try {
        co_await sleep(duration);
    } catch (...) {
        co_return false;
    }
    co_return true;
}

} // namespace

TurnstileTiming TurnstileTiming::live()
{
    return TurnstileTiming(preciseSleep);
}

QCoro::Task<std::optional<QString>> TurnstileTiming::solvedTokenAfterPause(const QObject *owner,
                                                                           TokenReader read) const
{
    const QPointer<const QObject> alive(owner);
    const Sleep sleep = m_sleep;
    const std::optional<QString> token = read();
    if (!token)
        co_return std::nullopt;
    const bool paused = co_await slept(sleep, successPause);
    if (!paused || !alive)
        co_return std::nullopt;
    const std::optional<QString> now = read();
    // If A was read first and B 900 ms later, the result is absent, not B; B needs a pause of its
    // own.
    co_return now == token ? token : std::nullopt;
}

QCoro::Task<bool> TurnstileTiming::tokenExpired(QString token, const QObject *owner,
                                                TokenReader read) const
{
    const QPointer<const QObject> alive(owner);
    const Sleep sleep = m_sleep;
    const bool waited = co_await slept(sleep, tokenLifetime);
    if (!waited || !alive)
        co_return false;
    // An absent current token compares unequal, so a token cleared or replaced during the 280
    // seconds gives false.
    co_return read() == token;
}

} // namespace LensBackend
