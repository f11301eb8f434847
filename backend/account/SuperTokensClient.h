#pragma once

#include "backend/account/SuperTokensResponse.h"
#include "backend/session/BackendClient.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

namespace LensBackend {

// The SuperTokens routes under "/api/auth/": builds each request, sends it through the
// pipeline and decodes the answer. Interprets no status (AuthFailure does). Immutable;
// every operation but signOut() throws BackendError.
class SuperTokensClient
{
public:
    struct FormField
    {
        QString id;
        QString value;
    };
    // Bodies are written compact with sorted keys and "/" unescaped; form fields keep
    // the order the route lists them in.
    struct FormBody
    {
        QList<FormField> formFields;
        QByteArray encode() const;
    };
    struct EmptyBody
    {
        QByteArray encode() const { return QByteArrayLiteral("{}"); }
    };
    struct SignInUpBody
    {
        struct RedirectInfo
        {
            QString redirectURIOnProviderDashboard;
            QMap<QString, QString> redirectURIQueryParams;
            std::optional<QString> pkceCodeVerifier; // left out when absent
        };
        QString thirdPartyId;
        RedirectInfo redirectURIInfo;
        QByteArray encode() const;
    };

    explicit SuperTokensClient(BackendClient client) : m_client(std::move(client)) {}

    const BackendClient &client() const { return m_client; }

    QCoro::Task<SuperTokensResponse> signIn(QString email, QString password,
                                            std::optional<QString> turnstileToken) const;
    QCoro::Task<SuperTokensResponse> signUp(QString email, QString password,
                                            QString consentIntentId,
                                            std::optional<QString> turnstileToken) const;
    QCoro::Task<SuperTokensResponse>
    sendVerificationEmail(std::optional<QString> turnstileToken) const;
    QCoro::Task<SuperTokensResponse>
    sendPasswordResetEmail(QString email, std::optional<QString> turnstileToken) const;
    QCoro::Task<SuperTokensResponse> isEmailVerified() const;
    QCoro::Task<SuperTokensResponse> authorisationURL(QString providerId,
                                                      QUrl redirectURIOnProviderDashboard) const;
    QCoro::Task<SuperTokensResponse> signInUp(QString providerId,
                                              QUrl redirectURIOnProviderDashboard,
                                              QMap<QString, QString> queryParams,
                                              std::optional<QString> pkceCodeVerifier) const;
    // Never fails: every failure is swallowed; the pipeline still captures the headers.
    QCoro::Task<> signOut() const;

    // Throws decoding("supertokens.status") when the body is not JSON or lacks "status".
    static SuperTokensResponse decodeResponse(const QByteArray &body);

private:
    QCoro::Task<SuperTokensResponse> call(HTTPRequest request, AuthorizationMode auth) const;
    HTTPRequest request(const char *path, const QByteArray &method, const char *rid,
                        std::chrono::seconds timeout) const;

    BackendClient m_client;
};

} // namespace LensBackend
