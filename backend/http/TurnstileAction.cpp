/*
 * Turns actions into text with one switch, and text into actions by trying that switch on each
 * listed action, so both directions share one spelling.
 */
#include "backend/http/TurnstileAction.h"

using namespace Qt::Literals::StringLiterals;

namespace LensBackend {

QString rawValue(TurnstileAction action)
{
    switch (action) {
    case TurnstileAction::signin:
        return u"signin"_s;
    case TurnstileAction::signup:
        return u"signup"_s;
    case TurnstileAction::passwordReset:
        return u"password-reset"_s;
    case TurnstileAction::emailVerification:
        return u"email-verification"_s;
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

QList<TurnstileAction> allTurnstileActions()
{
    // An action missing here is not recognised from its text, even with a case in rawValue.
    return {TurnstileAction::signin, TurnstileAction::signup, TurnstileAction::passwordReset,
            TurnstileAction::emailVerification};
}

std::optional<TurnstileAction> turnstileActionFromRawValue(const QString &text)
{
    for (TurnstileAction action : allTurnstileActions()) {
        if (rawValue(action) == text)
            return action;
    }
    return std::nullopt;
}

} // namespace LensBackend
