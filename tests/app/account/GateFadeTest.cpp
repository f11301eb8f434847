#include "Optarium/Kit/Motion.h"
#include "tests/app/account/AccountFlowFixture.h"
#include "tests/support/QtPrinters.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>

using namespace Optarium::Account;
using namespace Qt::Literals::StringLiterals;
using LensBackend::SessionCoordinator;

namespace {

enum class Trigger {
    deleteAccount,
    blockedAccount,
    signOutDuringSync,
    catalogRetry,
};

struct FadeCase
{
    const char *name;
    Trigger trigger;
    GateScreen to;
    bool fades;
};

// The gate with animations on, as a user sees it: a change of the authentication state fades
// the new screen in, whichever of the coordinator's signals arrives first; a change of the
// catalog alone switches at once.
class GateFade : public AccountFlow, public ::testing::WithParamInterface<FadeCase>
{
protected:
    GateFade() { Optarium::Kit::setAnimationsEnabled(true); }
    ~GateFade() override { Optarium::Kit::setAnimationsEnabled(false); }

    bool signIn(const QString &email, GateScreen screen)
    {
        QCoro::waitFor(app->coordinator.auth().signIn(email, password, std::nullopt));
        QCoro::waitFor(app->coordinator.didAuthenticate());
        return showing(screen);
    }

    // Records every switch of screen, right after the gate made it, with whether the new
    // screen starts a fade.
    void watchSwitches()
    {
        shown = gate->currentWidget();
        const auto record = [this] {
            QWidget *current = gate->currentWidget();
            if (!current || current == shown)
                return;
            shown = current;
            const auto *effect = qobject_cast<QGraphicsOpacityEffect *>(current->graphicsEffect());
            switches.append({gate->screen(), effect && effect->opacity() < 1.0});
        };
        // Connected after the gate's own, so each runs once the gate has handled the signal.
        QObject::connect(&app->coordinator, &SessionCoordinator::authStateChanged, gate.get(),
                         record);
        QObject::connect(&app->coordinator, &SessionCoordinator::catalogChanged, gate.get(),
                         record);
        QObject::connect(&app->coordinator, &SessionCoordinator::catalogStateChanged, gate.get(),
                         record);
    }

    std::optional<bool> fadedInto(GateScreen screen) const
    {
        for (const auto &[switched, faded] : switches)
            if (switched == screen)
                return faded;
        return std::nullopt;
    }

    QPointer<QWidget> shown;
    QList<std::pair<GateScreen, bool>> switches;
};

TEST_P(GateFade, FadesExactlyWhenTheAuthenticationStateChanged)
{
    const FadeCase &c = GetParam();
    const QString email = u"fade@optarium.test"_s;
    createAccount(email);
    const QString manifest = u"/api/lens-app/catalog/manifest"_s;
    switch (c.trigger) {
    case Trigger::signOutDuringSync:
        // The sync is still running when the user signs out.
        control(u"fault"_s, {{u"path"_s, manifest}, {u"delayMs"_s, 3000}, {u"times"_s, 1}});
        break;
    case Trigger::catalogRetry:
        control(u"fault"_s, {{u"path"_s, manifest}, {u"status"_s, 500}});
        break;
    default:
        break;
    }
    launch();
    ASSERT_TRUE(showing(GateScreen::welcome));

    switch (c.trigger) {
    case Trigger::deleteAccount:
        ASSERT_TRUE(signIn(email, GateScreen::content));
        watchSwitches();
        QCoro::waitFor(app->coordinator.deleteAccount());
        break;
    case Trigger::blockedAccount:
        ASSERT_TRUE(signIn(email, GateScreen::content));
        watchSwitches();
        control(u"updateAccount"_s, {{u"email"_s, email}, {u"blocked"_s, u"Blocked."_s}});
        activate();
        break;
    case Trigger::signOutDuringSync: {
        QCoro::waitFor(app->coordinator.auth().signIn(email, password, std::nullopt));
        // The sign-in ends with the sync, which is held: the user signs out meanwhile.
        const Running signingIn(app->coordinator.didAuthenticate());
        ASSERT_TRUE(showing(GateScreen::downloadingCatalog));
        watchSwitches();
        QCoro::waitFor(app->coordinator.signOut());
        ASSERT_TRUE(showing(GateScreen::welcome));
        break;
    }
    case Trigger::catalogRetry:
        ASSERT_TRUE(signIn(email, GateScreen::catalogFailed));
        control(u"clearFaults"_s);
        watchSwitches();
        QCoro::waitFor(app->coordinator.retryCatalog());
        break;
    }
    ASSERT_TRUE(showing(c.to));
    EXPECT_EQ(fadedInto(c.to), c.fades);
}

INSTANTIATE_TEST_SUITE_P(
    Triggers, GateFade,
    ::testing::Values(
        FadeCase{"deleteAccount", Trigger::deleteAccount, GateScreen::welcome, true},
        FadeCase{"blockedAccount", Trigger::blockedAccount, GateScreen::welcome, true},
        FadeCase{"signOutDuringSync", Trigger::signOutDuringSync, GateScreen::welcome, true},
        // The catalog alone: the screen switches without a fade.
        FadeCase{"catalogRetry", Trigger::catalogRetry, GateScreen::content, false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
