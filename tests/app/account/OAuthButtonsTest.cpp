/*
 * Signs in through an external provider, from the button rows to the coordinator's state, against
 * a backend process started for each test. The fixture gives the buttons a shared AuthTask and a
 * web session, and keeps a pointer to the dialog that session opens. A test clicks a row, acts on
 * the provider's page by JavaScript or closes the dialog, then waits until the task has stopped
 * before it reads the message and the auth state. Titles and callback addresses are checked apart,
 * without a window.
 */
#include "Optarium/Account/AuthTask.h"
#include "Optarium/Account/OAuthButtons.h"
#include "Optarium/Platform/WebViews.h"
#include "tests/app/account/WebFlowFixture.h"
#include "tests/app/support/Screenshots.h"

#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEnginePage>

#include <gtest/gtest.h>

using namespace Optarium;
using namespace Optarium::Account;
using namespace Qt::Literals::StringLiterals;
using WebFlowTest::control;
using WebFlowTest::enginePage;
using Platform::WebAuthCallback;

namespace {

TEST(OAuthButtonTitles, NameIsShownAsSentAndAmpersandsStayLiteral)
{
    // The title keeps the provider's name as it came: markup is neither stripped nor escaped, and
    // the ampersand stays single. Doubling it is left to the button's text, which
    // RowsFollowTheProvidersWithTheirMarks checks.
    EXPECT_EQ(OAuthButtons::title({u"acme"_s, u"<b>x</b> & y"_s, std::nullopt}),
              u"Continue with <b>x</b> & y"_s);
    // The callback takes the backend's host without its scheme, and the provider's id as the last
    // part of the path.
    const auto config = LensBackend::BackendConfig::fromString(u"https://api.vantrel.test"_s);
    EXPECT_EQ(OAuthButtons::callback(config, u"apple"_s),
              (WebAuthCallback{u"api.vantrel.test"_s, u"/auth/callback/apple"_s}));
}

class ProviderSignInFlow : public testing::Test
{
protected:
    ProviderSignInFlow()
    {
        // Awaited before the buttons are made, so they are built on a coordinator that has
        // finished starting.
        QCoro::waitFor(app.coordinator.start());
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(24, 24, 24, 24);
        buttons = new OAuthButtons(&app.coordinator, task);
        buttons->setWebAuthSession(&session);
        buttons->setProviders({{u"google"_s, u"Google"_s, std::nullopt},
                               {u"apple"_s, u"Apple"_s, std::nullopt}});
        layout->addWidget(buttons);
        layout->addStretch();
        window.resize(420, 200);
        window.show();
        // The backend is started with this certificate's arguments, so each page has to accept it
        // from its creation on, before a load can be refused.
        QObject::connect(&session, &Platform::WebAuthSession::pageCreated, &session,
                         [this](QObject *page) { certificate.trustIn(page); });
        QObject::connect(&session, &Platform::WebAuthSession::dialogOpened, &session,
                         [this](Platform::WebAuthDialog *d) { dialog = d; });
    }

    QAbstractButton *row(const QString &id) const
    {
        return buttons->findChild<QAbstractButton *>(u"signIn.provider."_s + id);
    }
    // Clicks the row and waits until the provider's page has loaded in the dialog.
    bool openProviderPage(const QString &id)
    {
        // Cleared first, or a dialog left from an earlier call would end the wait below at once.
        dialog = nullptr;
        QTest::mouseClick(row(id), Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return dialog != nullptr; }, 15000))
            return false;
        // The path can match before the document has arrived, so a title is awaited too: the
        // tests' scripts look up elements of this page. The null check covers a dialog that goes
        // away during the wait.
        return QTest::qWaitFor(
            [&] {
                return dialog && enginePage(dialog->page())->url().path() == u"/__idp/authorize"_s &&
                       !enginePage(dialog->page())->title().isEmpty();
            },
            20000);
    }

    // The order matters, as members are destroyed in reverse: the window, which owns the buttons
    // through its layout, goes before the session, the task and the app they use, and the backend
    // outlives the app.
    WebFlowTest::TestCertificate certificate;
    TestBackendProcess backend{certificate.serverArguments()};
    WebFlowTest::App app{backend.url()};
    std::shared_ptr<AuthTask> task = std::make_shared<AuthTask>();
    Platform::WebAuthSession session;
    // Becomes null by itself when the dialog is destroyed, which the tests use to see that it has
    // gone.
    QPointer<Platform::WebAuthDialog> dialog;
    QWidget window;
    OAuthButtons *buttons = nullptr;
};

TEST_F(ProviderSignInFlow, RowsFollowTheProvidersWithTheirMarks)
{
    ASSERT_NE(row(u"google"_s), nullptr);
    ASSERT_NE(row(u"apple"_s), nullptr);
    EXPECT_EQ(row(u"google"_s)->accessibleName(), u"Continue with Google"_s);
    // QRect::bottom() is top + height - 1, hence the extra 1: a row at 0 with height 40 has its
    // bottom at 39, and a next row at 48 gives 48 - 39 - 1 = 8.
    EXPECT_EQ(row(u"apple"_s)->y() - row(u"google"_s)->geometry().bottom() - 1, 8);
    OptariumTest::shoot(&window, u"provider-buttons"_s);

    buttons->setProviders({{u"acme"_s, u"<b>x</b> & y"_s, std::nullopt},
                           {u"Apple"_s, u"Apple"_s, std::nullopt}});
    auto *acme = static_cast<ProviderButton *>(row(u"acme"_s));
    ASSERT_NE(acme, nullptr);
    // A single ampersand in a button's text marks a shortcut key, so the text has to double it to
    // show one.
    EXPECT_EQ(acme->text(), u"Continue with <b>x</b> && y"_s);
    EXPECT_EQ(acme->mark(), ProviderButton::Mark::none);
    // Neither the name Apple nor an id that differs from apple in case is enough for a mark.
    EXPECT_EQ(static_cast<ProviderButton *>(row(u"Apple"_s))->mark(), ProviderButton::Mark::none);
    OptariumTest::shoot(&window, u"provider-buttons-plain"_s);
    buttons->setProviders({});
    // Checked with no pass through the event loop: rows that were still children and only waiting
    // for deleteLater() would be counted.
    EXPECT_EQ(buttons->findChildren<ProviderButton *>().size(), 0);
}

TEST_F(ProviderSignInFlow, SignInThroughTheDialogReachesTheCoordinator)
{
    ASSERT_TRUE(openProviderPage(u"google"_s));
    EXPECT_TRUE(task->isRunning());
    // The rows share one task, so a sign-in under way with one provider blocks the other.
    EXPECT_FALSE(row(u"apple"_s)->isEnabled());
    EXPECT_TRUE(dialog->isModal() || dialog->windowModality() == Qt::WindowModal);
    OptariumTest::shoot(dialog, u"provider-dialog"_s);

    enginePage(dialog->page())->runJavaScript(u"document.getElementById('continue').click()"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !task->isRunning(); }, 20000));
    EXPECT_EQ(task->message(), std::nullopt);
    // The provider's answer does not sign in yet: a consent step comes first.
    EXPECT_TRUE(app.coordinator.authState().is<LensBackend::AuthState::ProviderConsentRequired>());
    // The dialog may be destroyed a little after the task ends, so this is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog == nullptr; }));
    // The callback itself was never requested from the backend.
    EXPECT_TRUE(control(backend, u"requests"_s, {{u"path"_s, u"/auth/callback/google"_s}})
                    .value(u"requests"_s).toArray().isEmpty());
}

TEST_F(ProviderSignInFlow, AppleReturnsThroughTheBackendsRedirect)
{
    ASSERT_TRUE(openProviderPage(u"apple"_s));
    enginePage(dialog->page())->runJavaScript(u"document.getElementById('continue').click()"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !task->isRunning(); }, 20000));
    EXPECT_EQ(task->message(), std::nullopt);
    EXPECT_TRUE(app.coordinator.authState().is<LensBackend::AuthState::ProviderConsentRequired>());
}

TEST_F(ProviderSignInFlow, ClosingTheDialogShowsNothing)
{
    ASSERT_TRUE(openProviderPage(u"google"_s));
    dialog->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !task->isRunning(); }, 10000));
    EXPECT_EQ(task->message(), std::nullopt);
    EXPECT_TRUE(row(u"google"_s)->isEnabled());
    EXPECT_TRUE(app.coordinator.authState().is<LensBackend::AuthState::SignedOut>());

    // The provider's own cancel is a cancellation too.
    ASSERT_TRUE(openProviderPage(u"google"_s));
    enginePage(dialog->page())->runJavaScript(u"document.getElementById('cancel').click()"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !task->isRunning(); }, 20000));
    EXPECT_EQ(task->message(), std::nullopt);
    EXPECT_TRUE(app.coordinator.authState().is<LensBackend::AuthState::SignedOut>());
}

TEST_F(ProviderSignInFlow, WithoutTheWebModuleTheSignInEndsWithTheSessionMessage)
{
    QTemporaryDir empty;
    Platform::WebModule::setFolderForTesting(empty.path());
    // The folder is set for the whole process. Restore puts it back even when an ASSERT leaves the
    // test early, and being declared after the temporary folder it runs before that is removed.
    struct Restore
    {
        ~Restore() { Platform::WebModule::setFolderForTesting(QString()); }
    } restore;

    // Clicked directly, since openProviderPage() would spend its 15 seconds waiting for a dialog
    // that does not come.
    QTest::mouseClick(row(u"google"_s), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !task->isRunning(); }, 20000));
    EXPECT_EQ(task->message(), u"Your login session expired. Please try again."_s);
    EXPECT_EQ(dialog, nullptr);
    EXPECT_TRUE(row(u"google"_s)->isEnabled());
    EXPECT_TRUE(app.coordinator.authState().is<LensBackend::AuthState::SignedOut>());
    OptariumTest::shoot(&window, u"provider-no-module"_s);
}

} // namespace
