/*
 * Turns each account action into one HTTP exchange with a SuperTokens route. A method takes a
 * request from request(), adds a JSON body or a query and, on some routes, the Turnstile token,
 * then passes it to call(), which sends it and decodes the body. The email verification routes and
 * sign-out go out with the session, the others without authorization. signOut() sends on its own,
 * because it drops the answer and any BackendError.
 */
#include "backend/account/SuperTokensClient.h"

#include "backend/http/BackendError.h"
#include "core/JsonReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace LensBackend {

namespace {

constexpr auto routeTimeout = 60s;
// The outcome of a sign-out is dropped, so a silent backend should not hold up an awaiting caller
// for as long as on the other routes.
constexpr auto signOutTimeout = 5s;

// QJsonObject sorts its keys and the writer leaves "/" unescaped.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void setBody(HTTPRequest &request, QByteArray body)
{
    request.headers.set("Content-Type", "application/json");
    request.body = std::move(body);
}

void setTurnstile(HTTPRequest &request, const std::optional<QString> &token)
{
    if (token) // without a token the header is left out, not sent empty
        request.headers.set("x-turnstile-token", token->toUtf8());
}

QString absolute(const QUrl &url)
{
    // authorisationURL() and signInUp() both write the redirect address through this, so both
    // steps of a provider sign-in send the same text.
    return url.toString(QUrl::FullyEncoded);
}

// QUrlQuery takes a "%" in a value as the start of an escape and passes it through, so an
// address holding "%2F" would reach the server as "/". Escape it to keep the text intact.
QString queryValue(QString text)
{
    // A space in a redirect address is "%20" after absolute() and "%2520" after this; one decoding
    // by the server gives back "%20".
    return text.replace(u'%', u"%25"_s);
}

} // namespace

QByteArray SuperTokensClient::FormBody::encode() const
{
    QJsonArray fields;
    for (const FormField &f : formFields)
        fields.append(QJsonObject{{u"id"_s, f.id}, {u"value"_s, f.value}});
    return compact(QJsonObject{{u"formFields"_s, fields}});
}

QByteArray SuperTokensClient::SignInUpBody::encode() const
{
    QJsonObject params;
    for (auto it = redirectURIInfo.redirectURIQueryParams.cbegin();
         it != redirectURIInfo.redirectURIQueryParams.cend(); ++it)
        params.insert(it.key(), it.value());
    QJsonObject info{
        {u"redirectURIOnProviderDashboard"_s, redirectURIInfo.redirectURIOnProviderDashboard},
        {u"redirectURIQueryParams"_s, params}};
    // Must come before info goes into the outer object, which takes its own copy: a key inserted
    // later would not be sent.
    if (redirectURIInfo.pkceCodeVerifier)
        info.insert(u"pkceCodeVerifier"_s, *redirectURIInfo.pkceCodeVerifier);
    return compact(QJsonObject{{u"thirdPartyId"_s, thirdPartyId}, {u"redirectURIInfo"_s, info}});
}

// Fills in what every route needs; body, query and Turnstile token are left to the caller. The rid
// header names the SuperTokens recipe that handles the request.
HTTPRequest SuperTokensClient::request(const char *path, const QByteArray &method, const char *rid,
                                       std::chrono::seconds timeout) const
{
    HTTPRequest r;
    r.method = method;
    r.url = m_client.routes().url(path);
    r.timeout = timeout;
    r.headers.set("rid", rid);
    return r;
}

QCoro::Task<SuperTokensResponse> SuperTokensClient::call(HTTPRequest request,
                                                         AuthorizationMode auth) const
{
    // The call may outlive this value; and GCC 12 does not destroy temporaries inside a
    // co_await expression reliably, so the awaited task is a named local.
    const BackendClient client = m_client;
    QCoro::Task<HTTPResult> sending = client.send(std::move(request), auth);
    const HTTPResult result = co_await std::move(sending);
    // Only the body is read here: a refusal worded as a status in the JSON comes back as a normal
    // response, not as an exception.
    co_return decodeResponse(result.body);
}

// Not a coroutine itself: the finished request moves into the frame of call(), so nothing refers
// to these parameters while the reply is awaited.
QCoro::Task<SuperTokensResponse>
SuperTokensClient::signIn(QString email, QString password,
                          std::optional<QString> turnstileToken) const
{
    HTTPRequest r = request(BackendRoutes::signIn, "POST", "emailpassword", routeTimeout);
    setBody(r, FormBody{{{u"email"_s, email}, {u"password"_s, password}}}.encode());
    setTurnstile(r, turnstileToken);
    return call(std::move(r), AuthorizationMode::none);
}

QCoro::Task<SuperTokensResponse>
SuperTokensClient::signUp(QString email, QString password, QString consentIntentId,
                          std::optional<QString> turnstileToken) const
{
    // RegistrationPasswordPolicy is not applied here; a password that is too short is sent as it
    // is.
    HTTPRequest r = request(BackendRoutes::signUp, "POST", "emailpassword", routeTimeout);
    setBody(r, FormBody{{{u"email"_s, email},
                         {u"password"_s, password},
                         {u"registrationConsentIntentId"_s, consentIntentId}}}
                   .encode());
    setTurnstile(r, turnstileToken);
    return call(std::move(r), AuthorizationMode::none);
}

QCoro::Task<SuperTokensResponse>
SuperTokensClient::sendVerificationEmail(std::optional<QString> turnstileToken) const
{
    HTTPRequest r =
        request(BackendRoutes::emailVerifyToken, "POST", "emailverification", routeTimeout);
    // The body names no address, so the session is what ties this request to an account.
    setBody(r, EmptyBody{}.encode());
    setTurnstile(r, turnstileToken);
    return call(std::move(r), AuthorizationMode::session);
}

QCoro::Task<SuperTokensResponse>
SuperTokensClient::sendPasswordResetEmail(QString email,
                                          std::optional<QString> turnstileToken) const
{
    HTTPRequest r =
        request(BackendRoutes::passwordResetToken, "POST", "emailpassword", routeTimeout);
    setBody(r, FormBody{{{u"email"_s, email}}}.encode());
    setTurnstile(r, turnstileToken);
    return call(std::move(r), AuthorizationMode::none);
}

// The answer is in isVerified, which stays absent when the reply lacks it; that is not the same as
// false.
QCoro::Task<SuperTokensResponse> SuperTokensClient::isEmailVerified() const
{
    return call(request(BackendRoutes::emailVerify, "GET", "emailverification", routeTimeout),
                AuthorizationMode::session);
}

// First step of a provider sign-in. The reply can carry the address to open in urlWithQueryParams
// and a pkceCodeVerifier, which the caller keeps for signInUp().
QCoro::Task<SuperTokensResponse>
SuperTokensClient::authorisationURL(QString providerId, QUrl redirectURIOnProviderDashboard) const
{
    HTTPRequest r = request(BackendRoutes::authorisationURL, "GET", "thirdparty", routeTimeout);
    QUrlQuery query;
    query.addQueryItem(u"thirdPartyId"_s, queryValue(providerId));
    query.addQueryItem(u"redirectURIOnProviderDashboard"_s,
                       queryValue(absolute(redirectURIOnProviderDashboard)));
    r.url.setQuery(query);
    return call(std::move(r), AuthorizationMode::none);
}

QCoro::Task<SuperTokensResponse>
SuperTokensClient::signInUp(QString providerId, QUrl redirectURIOnProviderDashboard,
                            QMap<QString, QString> queryParams,
                            std::optional<QString> pkceCodeVerifier) const
{
    HTTPRequest r = request(BackendRoutes::signInUp, "POST", "thirdparty", routeTimeout);
    // The redirect skips queryValue() here: JSON carries "%" unchanged, and doubling it would send
    // a different address.
    setBody(r, SignInUpBody{providerId,
                            {absolute(redirectURIOnProviderDashboard), std::move(queryParams),
                             std::move(pkceCodeVerifier)}}
                   .encode());
    return call(std::move(r), AuthorizationMode::none);
}

QCoro::Task<> SuperTokensClient::signOut() const
{
    const BackendClient client = m_client;
    try {
        QCoro::Task<HTTPResult> sending =
            client.send(request(BackendRoutes::signOut, "POST", "session", signOutTimeout),
                        AuthorizationMode::session);
        co_await std::move(sending);
    } catch (const BackendError &) {
        // Signing out locally never depends on the backend's answer.
    }
}

SuperTokensResponse SuperTokensClient::decodeResponse(const QByteArray &body)
{
    // One try covers the parse and every field read, so a JsonDecodeError from any of them leaves
    // as the same BackendError.
    try {
        const LensCore::JsonReader r = LensCore::JsonReader::parse(body);
        // Values match the members of SuperTokensResponse by position. Several share one type, so
        // a swapped pair would still compile and fill the wrong members.
        return {r.text("status"_L1),
                r.optText("message"_L1),
                r.optObjectList("formFields"_L1, FieldError::read),
                r.optBoolean("isVerified"_L1),
                r.optText("urlWithQueryParams"_L1),
                r.optText("pkceCodeVerifier"_L1)};
    } catch (const LensCore::JsonDecodeError &) {
        throw BackendError::decoding(u"supertokens.status"_s);
    }
}

} // namespace LensBackend
