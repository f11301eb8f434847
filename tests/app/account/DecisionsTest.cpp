/*
 * Checks four decisions of the account screens by calling them directly with values, without a
 * backend or a window: which screen the gate shows, when the sign-in and forgotten-password forms
 * may be submitted, and which text a failure turns into. Every decision has a row struct, a
 * fixture that takes such rows, one test body that compares the result with the row's expectation,
 * and a list of rows. A new case is therefore a new row; the test bodies hold no branches.
 */
#include "Optarium/Account/AuthGateView.h"
#include "Optarium/Account/AuthTask.h"
#include "Optarium/Account/ForgotPasswordView.h"
#include "Optarium/Account/SignInView.h"
#include "backend/account/AuthFailure.h"
#include "backend/catalog/CatalogRepository.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Optarium::Account;
using namespace Qt::Literals::StringLiterals;
using LensBackend::AuthFailure;
using LensBackend::AuthState;
using LensBackend::CatalogState;

namespace {

// One row of the gate table. A held catalog and the state of its sync are separate inputs, because
// they can disagree: "catalogAndFailed" has a catalog and a failed sync.
struct GateCase
{
    // Becomes the last part of the test's name, so it must be unique in its list and, as
    // GoogleTest demands, hold only letters, digits and underscores.
    const char *name;
    AuthState auth;
    bool hasCatalog;
    CatalogState catalog;
    GateScreen screen;
};

class GateScreenFor : public ::testing::TestWithParam<GateCase>
{};

TEST_P(GateScreenFor, State)
{
    EXPECT_EQ(gateScreen(GetParam().auth, GetParam().hasCatalog, GetParam().catalog),
              GetParam().screen);
}

// The same account serves all signed-in rows, so those rows differ only in what they say about the
// catalog.
const LensBackend::AccountSummary account{7, u"ann@example.com"_s, std::nullopt};
// Used with and without a held catalog: the same error gives the content in one row and the
// failure screen in the other.
const LensBackend::CatalogSyncError syncError{};

// The authentication state decides first: "signedOut" and "consent" hold a ready catalog and still
// don't reach the content. Once signed in, a held catalog gives the content; without one the sync
// state chooses, and both "ready" and "empty" count as still downloading.
INSTANTIATE_TEST_SUITE_P(
    States, GateScreenFor,
    ::testing::Values(
        GateCase{"launching", AuthState::launching(), false, CatalogState::empty(),
                 GateScreen::launch},
        GateCase{"signedOut", AuthState::signedOut(), true, CatalogState::ready(),
                 GateScreen::welcome},
        GateCase{"expired", AuthState::signedOut(LensBackend::SignedOutReason::sessionExpired()),
                 false, CatalogState::empty(), GateScreen::welcome},
        GateCase{"incompleteNoEmail", AuthState::registrationIncomplete(std::nullopt), false,
                 CatalogState::empty(), GateScreen::finishRegistration},
        GateCase{"verification", AuthState::emailVerificationPending(u"a@b.c"_s), false,
                 CatalogState::empty(), GateScreen::verifyEmail},
        GateCase{"consent", AuthState::providerConsentRequired(std::nullopt), true,
                 CatalogState::ready(), GateScreen::providerConsent},
        GateCase{"catalogReady", AuthState::signedIn(account), true, CatalogState::ready(),
                 GateScreen::content},
        // A held catalog wins over whatever the sync says.
        GateCase{"catalogAndFailed", AuthState::signedIn(account), true,
                 CatalogState::failed(syncError), GateScreen::content},
        GateCase{"catalogAndOffline", AuthState::signedIn(account), true,
                 CatalogState::needsConnection(), GateScreen::content},
        GateCase{"catalogAndDownloading", AuthState::signedIn(account), true,
                 CatalogState::downloading(true), GateScreen::content},
        GateCase{"downloading", AuthState::signedIn(account), false,
                 CatalogState::downloading(false), GateScreen::downloadingCatalog},
        GateCase{"readyWithoutCatalog", AuthState::signedIn(account), false,
                 CatalogState::ready(), GateScreen::downloadingCatalog},
        GateCase{"empty", AuthState::signedIn(account), false, CatalogState::empty(),
                 GateScreen::downloadingCatalog},
        GateCase{"needsConnection", AuthState::signedIn(account), false,
                 CatalogState::needsConnection(), GateScreen::needsConnection},
        GateCase{"failed", AuthState::signedIn(account), false, CatalogState::failed(syncError),
                 GateScreen::catalogFailed}),
    [](const auto &info) { return std::string(info.param.name); });

// The inputs of the sign-in rule in the order of its arguments, then the expected answer.
struct SignInCase
{
    const char *name;
    QString email;
    QString password;
    bool turnstileActive;
    // No value means that no token has arrived, which blocks the form only while turnstileActive
    // is set.
    std::optional<QString> token;
    bool running;
    bool canSubmit;
};

class SignInCanSubmit : public ::testing::TestWithParam<SignInCase>
{};

TEST_P(SignInCanSubmit, Rule)
{
    const SignInCase &c = GetParam();
    // The rule is a static function that gets all it needs as arguments, so no model has to be
    // built.
    EXPECT_EQ(SignInModel::canSubmit(c.email, c.password, c.turnstileActive, c.token, c.running),
              c.canSubmit);
}

// The email is judged without the blanks around it, the password as typed: a password of one space
// passes, an empty one fails. "pastedBlankEmail" is made of a no-break space, an ideographic space
// and a thin space, so trimming ASCII blanks alone would wrongly accept it. A token without an
// active check does no harm, and a running request blocks a form that is otherwise complete.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignInCanSubmit,
    ::testing::Values(
        SignInCase{"filled", u"a@b.c"_s, u"pw"_s, false, std::nullopt, false, true},
        SignInCase{"paddedEmail", u"  a@b.c\t"_s, u"pw"_s, false, std::nullopt, false, true},
        SignInCase{"blankEmail", u" \t "_s, u"pw"_s, false, std::nullopt, false, false},
        SignInCase{"pastedBlankEmail", u"\u00A0\u3000\u2009"_s, u"pw"_s, false, std::nullopt, false,
                   false},
        SignInCase{"noPassword", u"a@b.c"_s, u""_s, false, std::nullopt, false, false},
        SignInCase{"spacePassword", u"a@b.c"_s, u" "_s, false, std::nullopt, false, true},
        SignInCase{"checkWithoutToken", u"a@b.c"_s, u"pw"_s, true, std::nullopt, false, false},
        SignInCase{"checkWithToken", u"a@b.c"_s, u"pw"_s, true, u"t"_s, false, true},
        SignInCase{"tokenWithoutCheck", u"a@b.c"_s, u"pw"_s, false, u"t"_s, false, true},
        SignInCase{"running", u"a@b.c"_s, u"pw"_s, false, std::nullopt, true, false}),
    [](const auto &info) { return std::string(info.param.name); });

// The sign-in rule's inputs without the password.
struct ForgotCase
{
    const char *name;
    QString email;
    bool turnstileActive;
    std::optional<QString> token;
    bool running;
    bool canSubmit;
};

class ForgotPasswordCanSubmit : public ::testing::TestWithParam<ForgotCase>
{};

TEST_P(ForgotPasswordCanSubmit, Rule)
{
    const ForgotCase &c = GetParam();
    EXPECT_EQ(ForgotPasswordModel::canSubmit(c.email, c.turnstileActive, c.token, c.running),
              c.canSubmit);
}

// Blank emails, a missing token and a running request block this form as they block the sign-in.
// The pasted blank here ends in a narrow no-break space, another character outside ASCII.
INSTANTIATE_TEST_SUITE_P(
    Cases, ForgotPasswordCanSubmit,
    ::testing::Values(ForgotCase{"filled", u"a@b.c"_s, false, std::nullopt, false, true},
                      ForgotCase{"blank", u"  "_s, false, std::nullopt, false, false},
                      ForgotCase{"pastedBlank", u"\u00A0\u3000\u202F"_s, false, std::nullopt, false,
                                 false},
                      ForgotCase{"checkWithoutToken", u"a@b.c"_s, true, std::nullopt, false, false},
                      ForgotCase{"checkWithToken", u"a@b.c"_s, true, u"t"_s, false, true},
                      ForgotCase{"running", u"a@b.c"_s, false, std::nullopt, true, false}),
    [](const auto &info) { return std::string(info.param.name); });

struct MessageCase
{
    const char *name;
    // An exception pointer can carry any thrown type, so a row can also hold something that isn't
    // an exception class.
    std::exception_ptr failure;
    // No value means that nothing is shown to the user.
    std::optional<QString> message;
};

class FailureMessage : public ::testing::TestWithParam<MessageCase>
{};

TEST_P(FailureMessage, ShownText)
{
    // Compares optionals: an empty string would not pass for a row that expects no message.
    EXPECT_EQ(failureMessage(GetParam().failure), GetParam().message);
}

// The text of a general failure comes through unchanged, markup characters included. A cancelled
// sign-in and a required consent give no message. Anything else gets the fixed sentence, so "boom"
// never reaches the user; the int 42 would slip past a handler that catches only std::exception.
INSTANTIATE_TEST_SUITE_P(
    Failures, FailureMessage,
    ::testing::Values(
        MessageCase{"wrongCredentials",
                    std::make_exception_ptr(AuthFailure::of(AuthFailure::Kind::wrongCredentials)),
                    u"Incorrect email or password. Please try again."_s},
        MessageCase{"general", std::make_exception_ptr(AuthFailure::general(u"<i>No</i>"_s)),
                    u"<i>No</i>"_s},
        MessageCase{"cancelled",
                    std::make_exception_ptr(AuthFailure::of(AuthFailure::Kind::cancelled)),
                    std::nullopt},
        MessageCase{"consent",
                    std::make_exception_ptr(
                        AuthFailure::of(AuthFailure::Kind::providerConsentRequired)),
                    std::nullopt},
        MessageCase{"notAnAuthFailure", std::make_exception_ptr(std::runtime_error("boom")),
                    u"Something went wrong. Please try again."_s},
        MessageCase{"notAnException", std::make_exception_ptr(42),
                    u"Something went wrong. Please try again."_s}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
