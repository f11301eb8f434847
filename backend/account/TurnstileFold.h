#pragma once

#include <QString>

#include <optional>

namespace LensBackend {

// Remembers which solved token was already confirmed to the user, so the check's card can
// fold into a "passed" line and reopen when the widget shows again.
struct TurnstileFold
{
    std::optional<QString> foldedToken;

    bool isFolded(const std::optional<QString> &token) const
    {
        return token && foldedToken && *token == *foldedToken;
    }
    void fold(const QString &token) { foldedToken = token; }
    // Clears the folded token; true when one was set.
    bool widgetAppeared()
    {
        const bool wasFolded = foldedToken.has_value();
        foldedToken.reset();
        return wasFolded;
    }

    bool operator==(const TurnstileFold &) const = default;
};

} // namespace LensBackend
