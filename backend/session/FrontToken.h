#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace LensBackend {

// What the backend's "front-token" header tells: whose session it is and when its access
// token expires.
struct FrontToken
{
    QString userId;
    // A fraction of a millisecond is rounded down: compared with `<` against any
    // QDateTime (whole milliseconds) it answers as the exact expiry would.
    QDateTime accessTokenExpiry;

    // Percent-encoded base64url JSON {"uid": text, "ate": milliseconds}; absent when any
    // step fails.
    static std::optional<FrontToken> decode(const QString &header);

    bool operator==(const FrontToken &) const = default;
};

} // namespace LensBackend
