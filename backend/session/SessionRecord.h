#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace LensBackend {

struct SessionTokens
{
    QString accessToken;
    QString refreshToken;
    std::optional<QString> frontToken;

    bool operator==(const SessionTokens &) const = default;
};

// The signed-in account as the application keeps it.
struct AccountSummary
{
    qint64 userId = 0;
    std::optional<QString> email;
    std::optional<QString> displayName;

    bool operator==(const AccountSummary &) const = default;
};

// The session as kept in the secure store: one JSON document.
struct SessionRecord
{
    SessionTokens tokens;
    std::optional<AccountSummary> account;

    // Absent values are left out; "/" is written as \/.
    QByteArray toJson() const;
    // Unknown keys are ignored; absent when a required key is missing or of the wrong type.
    static std::optional<SessionRecord> fromJson(const QByteArray &json);

    bool operator==(const SessionRecord &) const = default;
};

} // namespace LensBackend
