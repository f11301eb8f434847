#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>
#include <variant>

namespace LensBackend {

enum class LensAppErrorCode {
    unauthorized,
    initialProviderLegalConsentRequired,
    accountBlocked,
    rateLimited,
    catalogUnavailable,
    invalidRequest,
    notConfigured,
};

QString rawValue(LensAppErrorCode code);
std::optional<LensAppErrorCode> lensAppErrorCodeFromRawValue(const QString &text);

// The backend's own error body.
struct LensAppError
{
    LensAppErrorCode code;
    QString message;
    std::optional<qint64> retryAfterSeconds;

    // Absent when the body is not this JSON object (an unknown code included).
    static std::optional<LensAppError> decode(const QByteArray &body);

    bool operator==(const LensAppError &) const = default;
};

// Every failure of a backend call. Thrown by value through the coroutines of this library.
struct BackendError
{
    struct LensApp
    {
        LensAppError error;
        int httpStatus;
        bool operator==(const LensApp &) const = default;
    };
    struct Trpc
    {
        QString code;
        QString message;
        qint64 httpStatus; // as the error body gave it, which may be any 64-bit number
        bool operator==(const Trpc &) const = default;
    };
    // Status 0: a transport failure that is neither a time-out nor a loss of connectivity.
    struct Http
    {
        int status;
        bool operator==(const Http &) const = default;
    };
    struct Decoding
    {
        QString what;
        bool operator==(const Decoding &) const = default;
    };
    struct Offline
    {
        bool operator==(const Offline &) const = default;
    };
    struct Timeout
    {
        bool operator==(const Timeout &) const = default;
    };
    struct Unauthenticated
    {
        bool operator==(const Unauthenticated &) const = default;
    };

    std::variant<LensApp, Trpc, Http, Decoding, Offline, Timeout, Unauthenticated> value;

    static BackendError lensApp(LensAppError error, int httpStatus)
    {
        return {LensApp{std::move(error), httpStatus}};
    }
    static BackendError trpc(QString code, QString message, qint64 httpStatus)
    {
        return {Trpc{std::move(code), std::move(message), httpStatus}};
    }
    static BackendError http(int status) { return {Http{status}}; }
    static BackendError decoding(QString what) { return {Decoding{std::move(what)}}; }
    static BackendError offline() { return {Offline{}}; }
    static BackendError timeout() { return {Timeout{}}; }
    static BackendError unauthenticated() { return {Unauthenticated{}}; }

    // Maps whatever a transport or task threw; a BackendError stays as it is.
    static BackendError transport(std::exception_ptr error);

    template <typename T>
    bool is() const
    {
        return std::holds_alternative<T>(value);
    }
    bool isConnectivity() const { return is<Offline>() || is<Timeout>(); }
    // For logs and test output; carries no secrets.
    QString description() const;

    bool operator==(const BackendError &) const = default;
};

} // namespace LensBackend
