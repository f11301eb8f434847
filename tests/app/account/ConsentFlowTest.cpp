/*
 * Takes a newly created provider account through the consent screen against a test backend. Each
 * test starts signed in but without accepted terms, and then accepts, accepts after one failed
 * request, or declines and confirms the deletion. Results are checked on both sides: the screen
 * the gate shows, and the account or request log the backend reports.
 */
#include "Optarium/Account/AuthForm.h"
#include "Optarium/Account/ProviderConsentView.h"
#include "Optarium/Kit/LinkOpener.h"
#include "tests/app/account/WebFlowFixture.h"

#include <QMessageBox>

#include <gtest/gtest.h>

using namespace Optarium::Account;
using namespace Qt::Literals::StringLiterals;
using LensBackend::AuthState;
using WebFlowTest::control;
using WebFlowTest::labelTexts;

namespace {

// Shared by the sign-in and the account query, which must refer to the same account.
const QString newcomer = u"newcomer@optarium.test"_s;

// A first sign-in through the identity provider makes an account that has not accepted the
// terms yet; the consent screen decides what becomes of it.
class ConsentFlow : public WebFlowTest::Screens
{
protected:
    // GoogleTest's ASSERT macros cannot be used in a constructor, and a fatal failure inside the
    // sign-in helper does not keep the test body from running. That is why each test first asserts
    // that there was no fatal failure.
    ConsentFlow()
    {
        signInWithProvider(u"google"_s, newcomer);
        if (!HasFatalFailure()) {
            EXPECT_TRUE(showing(GateScreen::providerConsent));
        }
    }

    // Asks the backend anew on each call, so the same expression can be compared before and after
    // an action. The reply holds an "account" object, or an "error" once the account is gone.
    QJsonObject account() { return backend.control({{u"op"_s, u"account"_s}, {u"email"_s, newcomer}}); }
};

TEST_F(ConsentFlow, AcceptingLeadsToTheCatalog)
{
    ASSERT_FALSE(HasFatalFailure());
    auto *title = find<AuthTitle>(QString());
    ASSERT_TRUE(title);
    EXPECT_EQ(labelTexts(title), (QStringList{u"Welcome to vantrel"_s, u"Signed in as "_s + newcomer + u"."_s}));
    auto *terms = find<QAbstractButton>(u"providerConsent.termsLink"_s);
    auto *privacy = find<QAbstractButton>(u"providerConsent.privacyLink"_s);
    ASSERT_TRUE(terms && privacy);
    EXPECT_FALSE(terms->text().isEmpty());
    EXPECT_FALSE(privacy->text().isEmpty());
    // The links open the backend's legal pages in the browser.
    QList<QUrl> opened;
    // The replacement records the addresses instead of opening a browser. It captures a local list
    // by reference, so the previous opener is put back right after the clicks; a later link would
    // otherwise write to a list that no longer exists.
    const Optarium::Kit::LinkOpener before =
        Optarium::Kit::setLinkOpener([&opened](const QUrl &url) { opened.append(url); });
    QTest::mouseClick(terms, Qt::LeftButton);
    QTest::mouseClick(privacy, Qt::LeftButton);
    Optarium::Kit::setLinkOpener(before);
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(backend.url() + u"/legal/terms"_s),
                                   QUrl(backend.url() + u"/legal/privacy"_s)}));
    shoot(&gate, u"provider-consent"_s);
    // Reading the legal pages is not consent: the flag is still set here and drops only after the
    // accept button is used.
    EXPECT_TRUE(account().value(u"account"_s).toObject().value(u"providerConsentRequired"_s).toBool());

    click(u"providerConsent.accept"_s);
    ASSERT_TRUE(showing(GateScreen::content));
    EXPECT_TRUE(app.coordinator.isSignedIn());
    EXPECT_TRUE(app.coordinator.catalog().has_value());
    EXPECT_FALSE(
        account().value(u"account"_s).toObject().value(u"providerConsentRequired"_s).toBool());
    // Exactly one request: a single click must not send the acceptance twice.
    EXPECT_EQ(control(backend, u"requests"_s, {{u"path"_s, u"/api/trpc/auth.acceptInitialProviderLegal"_s}})
                  .value(u"requests"_s)
                  .toArray()
                  .size(),
              1);
}

TEST_F(ConsentFlow, AFailedAcceptShowsWhyAndLetsTheUserTryAgain)
{
    ASSERT_FALSE(HasFatalFailure());
    // The delay holds the request open long enough to see both buttons disabled. Limiting the
    // fault to one use lets the second attempt reach the normal reply.
    control(backend, u"fault"_s,
            {{u"path"_s, u"/api/trpc/auth.acceptInitialProviderLegal"_s},
             {u"delayMs"_s, 600},
             {u"status"_s, 500},
             {u"times"_s, 1}});
    click(u"providerConsent.accept"_s);
    auto *accept = find<QAbstractButton>(u"providerConsent.accept"_s);
    auto *decline = find<QAbstractButton>(u"providerConsent.decline"_s);
    ASSERT_TRUE(accept && decline);
    // These two checks must run within the 600 ms delay, since the buttons are enabled again once
    // the failure arrives.
    EXPECT_FALSE(accept->isEnabled());
    EXPECT_FALSE(decline->isEnabled());
    auto *error = find<AuthErrorText>(u"providerConsent.error"_s);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), u"Something went wrong. Please try again."_s);
    EXPECT_TRUE(accept->isEnabled());
    EXPECT_TRUE(decline->isEnabled());
    // A failed request leaves the user on the same screen, with the account still awaiting
    // consent.
    EXPECT_EQ(gate.screen(), GateScreen::providerConsent);
    shoot(&gate, u"provider-consent-failed"_s);

    click(u"providerConsent.accept"_s);
    EXPECT_TRUE(showing(GateScreen::content));
}

TEST_F(ConsentFlow, DecliningAsksThenDeletesTheNewAccount)
{
    ASSERT_FALSE(HasFatalFailure());
    click(u"providerConsent.decline"_s);
    auto *confirmation = find<QMessageBox>(u"providerConsent.confirmDecline"_s);
    ASSERT_TRUE(confirmation);
    EXPECT_EQ(confirmation->text(), u"Delete this new account?"_s);
    EXPECT_EQ(confirmation->informativeText(),
              u"The vantrel account that was just created for this sign-in is deleted."_s);
    shoot(confirmation, u"provider-consent-confirm"_s);

    // Cancelling the question changes nothing.
    click(u"providerConsent.confirmDecline.cancel"_s);
    ASSERT_TRUE(RunningTask::waitUntil([&] { return !confirmation || !confirmation->isVisible(); }));
    // Gives anything the cancel button might have started a chance to run; without it the checks
    // below could pass too early.
    RunningTask::drainEvents();
    EXPECT_EQ(gate.screen(), GateScreen::providerConsent);
    EXPECT_TRUE(account().value(u"account"_s).isObject());

    // The dialog is opened a second time, which also shows that cancelling leaves the decline
    // button usable.
    click(u"providerConsent.decline"_s);
    click(u"providerConsent.confirmDecline.delete"_s);
    // Deleting the account ends the session as well, so the user lands on the welcome screen with
    // a banner giving the reason.
    ASSERT_TRUE(showing(GateScreen::welcome));
    auto *banner = find(u"welcome.reasonBanner"_s);
    ASSERT_TRUE(banner);
    EXPECT_EQ(labelTexts(banner), QStringList{u"The new account was deleted."_s});
    shoot(&gate, u"welcome-new-account-deleted"_s);
    EXPECT_FALSE(app.coordinator.isSignedIn());
    // The account is gone from the backend.
    EXPECT_TRUE(account().contains(u"error"_s));
}

} // namespace
