#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace Optarium::Account {

// The busy flag and last error message of one account screen, shared by every control of
// that screen that runs an account step. Main thread only. Held through a shared pointer:
// a step keeps it alive after its screen is gone and writes into it without visible effect.
// Each property notifies only on a real change.
class AuthTask final : public QObject
{
    Q_OBJECT

public:
    AuthTask() = default;

    bool isRunning() const { return m_running; }
    const std::optional<QString> &message() const { return m_message; }

    void setRunning(bool running);
    void setMessage(std::optional<QString> message);

Q_SIGNALS:
    void runningChanged(bool running);
    void messageChanged();

private:
    bool m_running = false;
    std::optional<QString> m_message;
};

// The text shown for a failed step: the AuthFailure's own message (none for a cancelled
// prompt or a pending provider consent), or the server text for anything else.
std::optional<QString> failureMessage(std::exception_ptr failure);

// What a screen does around its step. Each hook may only touch state that outlives the
// screen (a shared model), never the screen's widgets.
struct AuthStepHooks
{
    std::function<void()> onSuccess; // before the busy flag drops
    std::function<void()> onFailure; // before the message is set
    std::function<void()> always;    // last, also when a running step refused this one
};

using AuthStep = std::function<QCoro::Task<>()>;

// Runs one account step the busy way and returns at once: a step while another runs on the
// same task does nothing; otherwise the flag rises, the message clears, the step runs and
// its failure lands in the message. Not tied to any widget.
void startAuthStep(std::shared_ptr<AuthTask> task, AuthStep step, AuthStepHooks hooks = {});

// The same as a coroutine, for callers that wait for the end (tests).
QCoro::Task<> runAuthStep(std::shared_ptr<AuthTask> task, AuthStep step, AuthStepHooks hooks);

} // namespace Optarium::Account
