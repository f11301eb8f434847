#pragma once

#include "backend/http/BackendConfig.h"
#include "backend/http/TurnstileAction.h"

#include <QString>
#include <QUrl>

namespace LensBackend {

// Paths of the backend's endpoints and the absolute addresses built from the configuration.
struct BackendRoutes
{
    BackendConfig config;

    static constexpr const char *trpcPath = "/api/trpc";
    static constexpr const char *signIn = "/api/auth/signin";
    static constexpr const char *signUp = "/api/auth/signup";
    static constexpr const char *emailVerifyToken = "/api/auth/user/email/verify/token";
    static constexpr const char *passwordResetToken = "/api/auth/user/password/reset/token";
    static constexpr const char *emailVerify = "/api/auth/user/email/verify";
    static constexpr const char *authorisationURL = "/api/auth/authorisationurl";
    static constexpr const char *signInUp = "/api/auth/signinup";
    static constexpr const char *appleRedirectHandler = "/api/auth/callback/apple";
    static constexpr const char *signOut = "/api/auth/signout";
    static constexpr const char *sessionRefresh = "/api/auth/session/refresh";
    static constexpr const char *lensAppCatalogManifest = "/api/lens-app/catalog/manifest";
    static constexpr const char *lensAppTurnstile = "/api/lens-app/turnstile";

    // The base URL with `path` as its path; characters a path cannot hold are percent-encoded.
    QUrl url(const QString &path) const;
    QUrl url(const char *path) const { return url(QString::fromLatin1(path)); }
    QUrl trpc(const QString &procedure) const;
    QUrl turnstilePage(TurnstileAction action) const;
    QUrl oauthCallback(const QString &providerId) const;
    // The page of a legal document: the slug percent-encoded as one path segment after
    // "/legal/". "." and ".." give an empty (invalid) URL: no page.
    QUrl legal(const QString &slug) const;
};

} // namespace LensBackend
