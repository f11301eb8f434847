/*
 * Gives the failures of a backend call one common form and a text for logs. An error body goes
 * through LensAppError::decode(), which yields a value only for a known code; an exception goes
 * through BackendError::transport(), which sorts it into offline, timeout or status 0. The code
 * names are spelled once, in rawValue(), and both directions of the conversion use them.
 */
#include "backend/http/BackendError.h"

#include "backend/http/HTTPTransport.h"
#include "core/JsonReader.h"

using namespace Qt::Literals::StringLiterals;

namespace LensBackend {

namespace {

// The list the reverse lookup walks. A new code has to be added here as well as in rawValue(), or
// bodies carrying it decode to nothing.
constexpr LensAppErrorCode allCodes[] = {
    LensAppErrorCode::unauthorized,       LensAppErrorCode::initialProviderLegalConsentRequired,
    LensAppErrorCode::accountBlocked,     LensAppErrorCode::rateLimited,
    LensAppErrorCode::catalogUnavailable, LensAppErrorCode::invalidRequest,
    LensAppErrorCode::notConfigured,
};

// Codes meaning the network or host could not be reached. A time-out is absent because transport()
// tests for it first and reports it separately.
bool isOfflineCode(URLError::Code code)
{
    using C = URLError::Code;
    switch (code) {
    case C::notConnectedToInternet:
    case C::networkConnectionLost:
    case C::cannotFindHost:
    case C::cannotConnectToHost:
    case C::dnsLookupFailed:
    case C::dataNotAllowed:
    case C::internationalRoamingOff:
        return true;
    default:
        return false;
    }
}

} // namespace

QString rawValue(LensAppErrorCode code)
{
    switch (code) {
    case LensAppErrorCode::unauthorized:
        return u"UNAUTHORIZED"_s;
    case LensAppErrorCode::initialProviderLegalConsentRequired:
        return u"INITIAL_PROVIDER_LEGAL_CONSENT_REQUIRED"_s;
    case LensAppErrorCode::accountBlocked:
        return u"ACCOUNT_BLOCKED"_s;
    case LensAppErrorCode::rateLimited:
        return u"RATE_LIMITED"_s;
    case LensAppErrorCode::catalogUnavailable:
        return u"CATALOG_UNAVAILABLE"_s;
    case LensAppErrorCode::invalidRequest:
        return u"INVALID_REQUEST"_s;
    case LensAppErrorCode::notConfigured:
        return u"NOT_CONFIGURED"_s;
    }
    return {};
}

std::optional<LensAppErrorCode> lensAppErrorCodeFromRawValue(const QString &text)
{
    // Compares with each code's own spelling, so the match is exact and case-sensitive:
    // "rate_limited" finds nothing.
    for (LensAppErrorCode code : allCodes) {
        if (rawValue(code) == text)
            return code;
    }
    return std::nullopt;
}

std::optional<LensAppError> LensAppError::decode(const QByteArray &body)
{
    try {
        const LensCore::JsonReader reader = LensCore::JsonReader::parse(body);
        const std::optional<LensAppErrorCode> code =
            lensAppErrorCodeFromRawValue(reader.text("code"_L1));
        // An unknown code ends the decoding before the other fields are read.
        if (!code)
            return std::nullopt;
        return LensAppError{*code, reader.text("message"_L1),
                            reader.optInteger("retryAfterSeconds"_L1)};
    } catch (const LensCore::JsonDecodeError &) {
        // A JsonDecodeError from parsing or from reading a field means the body is not this error;
        // other exceptions pass through to the caller.
        return std::nullopt;
    }
}

BackendError BackendError::transport(std::exception_ptr error)
{
    // Rethrowing is the way to learn the type held in an exception_ptr. The pointer must hold an
    // exception, since rethrowing a null one is undefined.
    try {
        std::rethrow_exception(error);
    } catch (const BackendError &backendError) {
        return backendError;
    } catch (const URLError &urlError) {
        if (urlError.code == URLError::Code::timedOut)
            return timeout();
        if (isOfflineCode(urlError.code))
            return offline();
        // Other URL errors, like exceptions of unknown type below, become status 0, for which
        // isConnectivity() is false.
        return http(0);
    } catch (...) {
        return http(0);
    }
}

QString BackendError::description() const
{
    // The last branch stands for Unauthenticated without naming it, so a newly added alternative
    // needs its own branch above or it would be logged as "unauthenticated".
    return std::visit(
        [](const auto &c) -> QString {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, LensApp>)
                // One pass, so a "%1" in the server's text is not taken for a placeholder.
                return u"lensApp(%1, %2, %3)"_s.arg(rawValue(c.error.code), c.error.message,
                                                    QString::number(c.httpStatus));
            else if constexpr (std::is_same_v<T, Trpc>)
                return u"trpc(%1, %2, %3)"_s.arg(c.code, c.message, QString::number(c.httpStatus));
            else if constexpr (std::is_same_v<T, Http>)
                return u"http(%1)"_s.arg(c.status);
            else if constexpr (std::is_same_v<T, Decoding>)
                return u"decoding(%1)"_s.arg(c.what);
            else if constexpr (std::is_same_v<T, Offline>)
                return u"offline"_s;
            else if constexpr (std::is_same_v<T, Timeout>)
                return u"timeout"_s;
            else
                return u"unauthenticated"_s;
        },
        value);
}

} // namespace LensBackend
