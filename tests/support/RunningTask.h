#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

// Waiting for coroutines in test bodies without blocking the events they need.
namespace RunningTask {

// Processes events until `condition` holds; false after `timeoutMs` (five seconds unless told).
inline bool waitUntil(const std::function<bool()> &condition, qint64 timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(1);
    }
    return true;
}

// Lets queued calls and worker results arrive when nothing is expected to happen.
inline void drainEvents()
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 50) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(1);
    }
}

} // namespace RunningTask

// A coroutine under way; the test looks at states while it is suspended.
class Running
{
public:
    explicit Running(QCoro::Task<> task)
        : m_outcome(std::make_shared<Outcome>()), m_task(track(std::move(task), m_outcome))
    {}

    bool done() const { return m_outcome->done; }

    // Waits for the end: false on a time-out; `error` is what the coroutine threw, if anything.
    bool wait(std::exception_ptr &error)
    {
        if (!RunningTask::waitUntil([this] { return m_outcome->done; }))
            return false;
        error = m_outcome->error;
        return true;
    }

private:
    struct Outcome
    {
        bool done = false;
        std::exception_ptr error;
    };

    static QCoro::Task<> track(QCoro::Task<> task, std::shared_ptr<Outcome> outcome)
    {
        try {
            co_await std::move(task);
        } catch (...) {
            outcome->error = std::current_exception();
        }
        outcome->done = true;
    }

    std::shared_ptr<Outcome> m_outcome;
    QCoro::Task<> m_task;
};

// Waits for the operation's end; the `Failure` it threw, if any. A time-out or any other
// exception fails the test.
template <typename Failure>
std::optional<Failure> failureOf(Running &operation)
{
    std::exception_ptr error;
    if (!operation.wait(error)) {
        ADD_FAILURE() << "the operation did not end";
        return std::nullopt;
    }
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const Failure &failure) {
        return failure;
    } catch (...) {
        ADD_FAILURE() << "the operation threw something unexpected";
    }
    return std::nullopt;
}

template <typename Failure>
std::optional<Failure> failureOf(QCoro::Task<> task)
{
    Running operation(std::move(task));
    return failureOf<Failure>(operation);
}
