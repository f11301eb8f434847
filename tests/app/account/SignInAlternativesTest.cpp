/*
 * Checks which alternatives to the password, social providers and a passkey, appear under the
 * sign-in form. A table of cases builds the view from a backend address, a bootstrap and an
 * optional authenticator, then compares the visible rows with the expected ones from top to
 * bottom. A separate test changes the bootstrap of a view that is already showing and switches the
 * screen's shared task, which the buttons must follow.
 */
#include "Optarium/Account/AuthForm.h"
#include "Optarium/Account/OAuthButtons.h"
#include "Optarium/Account/PasskeyButton.h"
#include "Optarium/Account/SignInView.h"
#include "tests/app/account/SoftwareAuthenticator.h"
#include "tests/app/account/WebFlowFixture.h"
#include "tests/app/support/Screenshots.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Optarium::Account;
using namespace Qt::Literals::StringLiterals;

namespace {

// The order matters, as the cases expect the buttons in the order of this list.
const QList<LensBackend::SocialProvider> twoProviders{{u"google"_s, u"Google"_s, std::nullopt},
                                                      {u"apple"_s, u"Apple"_s, std::nullopt}};

struct AlternativesCase
{
    // Also the suffix of the test's name and of its screenshot, so it must be unique and made of
    // letters, digits or underscores, as googletest requires.
    const char *name;
    // The cases differ only in the scheme, which decides whether any alternative is offered.
    const char *baseURL;
    QList<LensBackend::SocialProvider> providers;
    bool passkeysEnabled;
    bool withAuthenticator;
    // Object names of the visible rows under the form, top to bottom; "or" is the divider.
    QStringList rows;
};

// googletest finds this overload through the argument's type and prints the case by name instead
// of dumping its bytes.
void PrintTo(const AlternativesCase &c, std::ostream *os) { *os << c.name; }

// The screen alone: nothing is sent before a button is pressed, so no backend runs here.
class SignInAlternatives : public testing::TestWithParam<AlternativesCase>
{
protected:
    // The visible divider and buttons of the area, in the order they appear on screen.
    QStringList visibleRows(SignInView &view) const
    {
        QList<QWidget *> rows;
        for (auto *divider : view.alternatives()->findChildren<OrDivider *>())
            rows.append(divider);
        for (auto *button : view.alternatives()->findChildren<QAbstractButton *>())
            rows.append(button);
        // Asks about visibility relative to the view, so the result does not depend on whether the
        // window itself is showing.
        rows.removeIf([&](QWidget *w) { return !w->isVisibleTo(&view); });
        // Widgets were collected by type, dividers first, so the screen order has to be restored.
        // Positions are mapped to the view because the rows may have different parents.
        std::sort(rows.begin(), rows.end(), [&](QWidget *a, QWidget *b) {
            return a->mapTo(&view, QPoint()).y() < b->mapTo(&view, QPoint()).y();
        });
        QStringList names;
        for (QWidget *w : rows)
            names.append(qobject_cast<OrDivider *>(w) ? u"or"_s : w->objectName());
        return names;
    }

    // A member of the fixture, so it outlives the view that is given its address.
    WebFlowTest::SoftwareAuthenticator authenticator;
};

TEST_P(SignInAlternatives, FollowTheSchemeAndTheBootstrap)
{
    const AlternativesCase &c = GetParam();
    WebFlowTest::App app{QString::fromLatin1(c.baseURL)};
    LensBackend::AuthBootstrap bootstrap;
    bootstrap.providers = c.providers;
    bootstrap.passkeysEnabled = c.passkeysEnabled;
    SignInView view(&app.coordinator, bootstrap, c.withAuthenticator ? &authenticator : nullptr);
    view.resize(480, 760);
    view.show();
    // The rows are sorted by position, so the window has to be shown and laid out first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    EXPECT_EQ(visibleRows(view), c.rows);
    // With no rows the whole area hides, so no divider is left standing alone.
    EXPECT_EQ(view.alternatives()->isVisible(), !c.rows.isEmpty());
    if (!c.rows.isEmpty()) {
        // Below "Forgot password?".
        auto *forgot = view.findChild<QWidget *>(u"signIn.forgotPassword"_s);
        EXPECT_LT(forgot->mapTo(&view, QPoint()).y(),
                  view.alternatives()->mapTo(&view, QPoint()).y());
    }
    OptariumTest::shoot(&view, u"sign-in-alternatives-"_s + QString::fromLatin1(c.name));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignInAlternatives,
    testing::Values(
        AlternativesCase{"httpsProvidersAndPasskeys", "https://127.0.0.1:9", twoProviders, true,
                         true,
                         {u"or"_s, u"signIn.provider.google"_s, u"signIn.provider.apple"_s,
                          u"signIn.passkey"_s}},
        AlternativesCase{"httpsProvidersOnly", "https://127.0.0.1:9", twoProviders, false, true,
                         {u"or"_s, u"signIn.provider.google"_s, u"signIn.provider.apple"_s}},
        AlternativesCase{"httpsPasskeysOnly", "https://127.0.0.1:9", {}, true, true,
                         {u"or"_s, u"signIn.passkey"_s}},
        AlternativesCase{"httpsNothingOffered", "https://127.0.0.1:9", {}, false, true, {}},
        AlternativesCase{"httpsPasskeysWithoutAuthenticator", "https://127.0.0.1:9", {}, true,
                         false, {}},
        AlternativesCase{"httpProvidersAndPasskeys", "http://127.0.0.1:9", twoProviders, true,
                         true, {}}),
    [](const testing::TestParamInfo<AlternativesCase> &info) {
        return std::string(info.param.name);
    });

TEST(SignInAlternativesBootstrap, FollowALaterBootstrapAndTheSharedTask)
{
    WebFlowTest::SoftwareAuthenticator authenticator;
    WebFlowTest::App app{u"https://127.0.0.1:9"_s};
    SignInView view(&app.coordinator, {}, &authenticator);
    view.resize(480, 760);
    view.show();
    EXPECT_FALSE(view.alternatives()->isVisible());

    LensBackend::AuthBootstrap offered;
    offered.providers = twoProviders;
    offered.passkeysEnabled = true;
    view.setBootstrap(offered);
    EXPECT_TRUE(view.alternatives()->isVisible());
    auto *google = view.findChild<QAbstractButton *>(u"signIn.provider.google"_s);
    auto *passkey = view.findChild<QAbstractButton *>(u"signIn.passkey"_s);
    ASSERT_NE(google, nullptr);
    ASSERT_NE(passkey, nullptr);

    // A running step of the screen disables the other ways of signing in.
    view.model()->task()->setRunning(true);
    // The buttons follow the model's task even when another part of the screen started it, so two
    // ways of signing in cannot run at once.
    EXPECT_FALSE(google->isEnabled());
    EXPECT_FALSE(passkey->isEnabled());
    view.model()->task()->setRunning(false);
    EXPECT_TRUE(google->isEnabled());
    EXPECT_TRUE(passkey->isEnabled());

    // An empty bootstrap must withdraw what an earlier one offered, not just add nothing.
    view.setBootstrap({});
    EXPECT_FALSE(view.alternatives()->isVisible());
}

} // namespace
