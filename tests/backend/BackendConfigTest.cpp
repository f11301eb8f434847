/*
 * Checks how the text of a backend address turns into a configuration or a specific error, and how
 * routes are built on the result. The address rules sit in one table whose rows hold an input and
 * either the expected parts or the expected error, and a single test body picks its checks by
 * which of the two a row has. The remaining tests cover reading the address from a map of
 * settings, the limit of web credentials to https, and the encoding of route addresses.
 */
#include "backend/http/BackendConfig.h"
#include "backend/http/BackendRoutes.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestNames.h"

#include <gtest/gtest.h>

#include <variant>

using namespace LensBackend;
using namespace Qt::Literals::StringLiterals;

namespace {

struct Valid
{
    const char *baseURL, *host, *origin, *ns;
};
using Expected = std::variant<Valid, BackendConfigError>;

struct ConfigCase
{
    const char16_t *text;
    Expected expected;
};

void PrintTo(const ConfigCase &c, std::ostream *os)
{
    *os << QString::fromUtf16(c.text).toStdString();
}

class BackendConfigFromString : public ::testing::TestWithParam<ConfigCase>
{};

// The error branch catches the exception itself instead of using EXPECT_THROW, because the kind of
// error and its payload are compared, not just the type.
TEST_P(BackendConfigFromString, ValidatesAndDerives)
{
    const QString text = QString::fromUtf16(GetParam().text);
    if (const Valid *valid = std::get_if<Valid>(&GetParam().expected)) {
        const BackendConfig config = BackendConfig::fromString(text);
        EXPECT_EQ(config.baseURL, QUrl(QString::fromLatin1(valid->baseURL)));
        EXPECT_EQ(config.host, QString::fromLatin1(valid->host));
        EXPECT_EQ(config.origin, QString::fromLatin1(valid->origin));
        EXPECT_EQ(config.namespace_, QString::fromLatin1(valid->ns));
    } else {
        try {
            BackendConfig::fromString(text);
            FAIL() << "accepted";
        } catch (const BackendConfigError &error) {
            EXPECT_EQ(error, std::get<BackendConfigError>(GetParam().expected))
                << error.payload.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, BackendConfigFromString,
    ::testing::Values(
        ConfigCase{u"  https://localhost/ \n",
                   Valid{"https://localhost", "localhost", "https://localhost", "localhost"}},
        ConfigCase{u"https://localhost:443",
                   Valid{"https://localhost:443", "localhost", "https://localhost", "localhost"}},
        ConfigCase{u"http://127.0.0.1:80",
                   Valid{"http://127.0.0.1:80", "127.0.0.1", "http://127.0.0.1", "127.0.0.1"}},
        ConfigCase{u"http://localhost:8080", Valid{"http://localhost:8080", "localhost",
                                                   "http://localhost:8080", "localhost:8080"}},
        ConfigCase{u"http://[::1]:8080",
                   Valid{"http://[::1]:8080", "::1", "http://[::1]:8080", "[::1]:8080"}},
        ConfigCase{u"HTTP://LOCALHOST",
                   Valid{"http://localhost", "localhost", "http://localhost", "localhost"}},
        ConfigCase{u"https://localhost//",
                   Valid{"https://localhost", "localhost", "https://localhost", "localhost"}},
        ConfigCase{u"https://api.example.com:8443",
                   Valid{"https://api.example.com:8443", "api.example.com",
                         "https://api.example.com:8443", "api.example.com:8443"}},
        ConfigCase{u"http://Example.com", BackendConfigError::insecureScheme(u"example.com"_s)},
        ConfigCase{u"http://10.0.0.1:80", BackendConfigError::insecureScheme(u"10.0.0.1"_s)},
        ConfigCase{u"ftp://localhost", BackendConfigError::invalidURL(u"ftp://localhost"_s)},
        ConfigCase{u"https://user:pw@localhost",
                   BackendConfigError::invalidURL(u"https://user:pw@localhost"_s)},
        ConfigCase{u"https://@localhost", BackendConfigError::invalidURL(u"https://@localhost"_s)},
        ConfigCase{u" localhost:8080 ", BackendConfigError::invalidURL(u" localhost:8080 "_s)},
        ConfigCase{u"https://", BackendConfigError::invalidURL(u"https://"_s)},
        ConfigCase{u"https://localhost/api", BackendConfigError::unexpectedPathOrQuery()},
        ConfigCase{u"https://localhost?x=1", BackendConfigError::unexpectedPathOrQuery()},
        ConfigCase{u"https://localhost?", BackendConfigError::unexpectedPathOrQuery()},
        ConfigCase{u"https://localhost#top", BackendConfigError::unexpectedPathOrQuery()},
        ConfigCase{u"   ", BackendConfigError::missing()}),
    TestNames::readable);

// The number 42 could be converted to text by QVariant, but a value of another type has to be
// treated like an absent key.
TEST(BackendConfigLoad, AbsentKeyOrNonTextValueIsMissing)
{
    for (const QVariantMap &info :
         {QVariantMap{}, QVariantMap{{u"Other"_s, u"https://localhost"_s}},
          QVariantMap{{u"QVBackendBaseURL"_s, 42}}}) {
        // This line proves that something is thrown. The block after it only compares the error
        // and would pass silently if `load` returned normally.
        EXPECT_THROW(BackendConfig::load(info), BackendConfigError);
        try {
            BackendConfig::load(info);
        } catch (const BackendConfigError &e) {
            EXPECT_EQ(e, BackendConfigError::missing());
        }
    }
    EXPECT_EQ(BackendConfig::load({{u"QVBackendBaseURL"_s, u"https://localhost"_s}}).host,
              u"localhost"_s);
}

// A default-constructed configuration, with no address set, must answer false as well.
TEST(BackendConfig, WebCredentialsOnlyOverHttps)
{
    EXPECT_TRUE(BackendConfig::fromString(u"https://localhost"_s).supportsWebCredentials());
    EXPECT_FALSE(BackendConfig::fromString(u"http://localhost"_s).supportsWebCredentials());
    EXPECT_FALSE(BackendConfig{}.supportsWebCredentials());
}

// The base address has a port that is not the default, so each expected address also shows that
// the port is carried over. The page's action appears in the query as "password-reset", and the
// OAuth callback lies under /auth, not /api.
TEST(BackendRoutes, BuildsAbsoluteAddresses)
{
    const BackendRoutes routes{BackendConfig::fromString(u"http://localhost:8080"_s)};
    EXPECT_EQ(routes.trpc(u"auth.me"_s), QUrl(u"http://localhost:8080/api/trpc/auth.me"_s));
    EXPECT_EQ(routes.turnstilePage(TurnstileAction::passwordReset),
              QUrl(u"http://localhost:8080/api/lens-app/turnstile?action=password-reset"_s));
    EXPECT_EQ(routes.url(BackendRoutes::sessionRefresh),
              QUrl(u"http://localhost:8080/api/auth/session/refresh"_s));
    EXPECT_EQ(routes.oauthCallback(u"github"_s),
              QUrl(u"http://localhost:8080/auth/callback/github"_s));
    // Characters a path cannot hold are encoded, not read as query or fragment.
    EXPECT_EQ(routes.legal(u"terms?x#y"_s).toString(QUrl::FullyEncoded),
              u"http://localhost:8080/legal/terms%3Fx%23y"_s);
}

} // namespace
