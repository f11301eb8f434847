#pragma once

#include "backend/account/AuthFailure.h"

#include <QList>
#include <QString>

#include <optional>

namespace LensBackend {

// The decoded answer of every SuperTokens route. Only `status` is required;
// the meaning of a status is decided by AuthFailure and the account operations.
struct SuperTokensResponse
{
    QString status;
    std::optional<QString> message;
    std::optional<QList<FieldError>> formFields;
    std::optional<bool> isVerified;
    std::optional<QString> urlWithQueryParams;
    std::optional<QString> pkceCodeVerifier;

    bool operator==(const SuperTokensResponse &) const = default;
};

} // namespace LensBackend
