/*
 * Runs an account step at a time against a shared busy flag and error message. startAuthStep
 * launches the coroutine; runAuthStep raises the flag, clears the old message, awaits the step and
 * turns an exception into text through failureMessage. Controls follow along through the two
 * change signals.
 */
#include "Optarium/Account/AuthTask.h"

#include "backend/account/AuthFailure.h"
#include "backend/http/Log.h"

namespace Optarium::Account {

void AuthTask::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    Q_EMIT runningChanged(running);
}

void AuthTask::setMessage(std::optional<QString> message)
{
    if (m_message == message)
        return;
    // Stored before the signal, which carries no text: a slot reads it back through message().
    m_message = std::move(message);
    Q_EMIT messageChanged();
}

std::optional<QString> failureMessage(std::exception_ptr failure)
{
    using LensBackend::AuthFailure;
    // An exception_ptr does not reveal its type, so it is rethrown and sorted by the catch
    // clauses. It must not be null.
    try {
        std::rethrow_exception(failure);
    } catch (const AuthFailure &known) {
        return known.message();
    } catch (...) {
        return AuthFailure::of(AuthFailure::Kind::server).message();
    }
}

QCoro::Task<> runAuthStep(std::shared_ptr<AuthTask> task, AuthStep step, AuthStepHooks hooks)
{
    // Nobody awaits a started step: nothing may escape from here.
    try {
        if (!task->isRunning()) {
            task->setRunning(true);
            task->setMessage(std::nullopt);
            std::exception_ptr failure;
            try {
                co_await step();
            } catch (...) {
                failure = std::current_exception();
            }
            // The hooks run outside the inner try, so an exception from onSuccess is not shown as
            // a failed step: the outer catch logs it and lowers the flag.
            if (failure) {
                if (hooks.onFailure)
                    hooks.onFailure();
                task->setMessage(failureMessage(failure));
            } else if (hooks.onSuccess) {
                hooks.onSuccess();
            }
            task->setRunning(false);
        }
        if (hooks.always)
            hooks.always();
    } catch (...) {
        qCWarning(LensBackend::Log::auth) << "an account step's own bookkeeping failed";
        task->setRunning(false);
    }
}

void startAuthStep(std::shared_ptr<AuthTask> task, AuthStep step, AuthStepHooks hooks)
{
    // The returned task is dropped: the coroutine runs on by itself to its end.
    runAuthStep(std::move(task), std::move(step), std::move(hooks));
}

} // namespace Optarium::Account
