#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace LensBackend {

// The two waits of the human-verification check: a pause before a solved token counts as
// settled, and the token's lifetime after which it is dropped. Main thread.
//
// `owner` stands for the calling task: when it is destroyed during a wait, the wait counts
// as cancelled, the reader is not called again, and the result is absent / false.
class TurnstileTiming
{
public:
    // Waits for the duration; throwing means the wait was cut short.
    using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds)>;
    using TokenReader = std::function<std::optional<QString>()>;

    static constexpr std::chrono::milliseconds successPause{900};
    static constexpr std::chrono::milliseconds tokenLifetime{280'000};

    explicit TurnstileTiming(Sleep sleep) : m_sleep(std::move(sleep)) {}
    // Sleeps on a precise timer of the event loop.
    static TurnstileTiming live();

    // The current token once it stayed the same through the pause; absent otherwise.
    QCoro::Task<std::optional<QString>> solvedTokenAfterPause(const QObject *owner,
                                                              TokenReader read) const;
    // True when `token` is still the current one after its lifetime.
    QCoro::Task<bool> tokenExpired(QString token, const QObject *owner, TokenReader read) const;

private:
    Sleep m_sleep;
};

} // namespace LensBackend
