#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace LensBackend {

// The action under which the human-verification check runs; its text is the page's
// "action" query value.
enum class TurnstileAction { signin, signup, passwordReset, emailVerification };

QString rawValue(TurnstileAction action);
// Exact match of one of the four texts, else absent.
std::optional<TurnstileAction> turnstileActionFromRawValue(const QString &text);
QList<TurnstileAction> allTurnstileActions();

} // namespace LensBackend
