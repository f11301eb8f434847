/*
 * Checks the geometry and the contents of the screens that show a status, and the column width
 * shared by the account screens. Plain tests build one view, lay it out and look up its children
 * by type or object name. The parameterized test takes a factory and a finder for a widget as wide
 * as the column, so one body measures forms, the welcome screen and a status alike. The views get
 * a null first argument, since they are only laid out and measured here.
 */
#include "Optarium/Account/StatusScreens.h"
#include "Optarium/Account/AuthForm.h"
#include "Optarium/Account/ForgotPasswordView.h"
#include "Optarium/Account/RegisterView.h"
#include "Optarium/Account/WelcomeView.h"
#include "tests/app/support/Screenshots.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

#include <functional>
#include <memory>

using namespace Optarium::Account;
using namespace Qt::Literals::StringLiterals;

namespace {

// Shows the screen and handles pending events, so that its layout has run before a test reads a
// size or position.
void layOut(QWidget &screen, int width, int height)
{
    screen.resize(width, height);
    screen.show();
    QApplication::processEvents();
}

TEST(StatusScreens, LaunchShowsTheLockupOverASpinner)
{
    LaunchView launch;
    layOut(launch, 720, 560);
    // The search covers all descendants, so a button nested anywhere would fail this.
    EXPECT_FALSE(launch.findChild<QAbstractButton *>());
    OptariumTest::shoot(&launch, u"launch"_s);
}

TEST(StatusScreens, MisconfigurationOffersNothing)
{
    MisconfiguredView view;
    layOut(view, 720, 560);
    auto *message = view.findChild<QLabel *>(u"config.misconfigured"_s);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), u"This build has no valid backend configured."_s);
    EXPECT_FALSE(view.findChild<QAbstractButton *>());
    OptariumTest::shoot(&view, u"misconfigured"_s);
}

// Each status text is centred and wraps within 420 points, whole, in a narrow window.
TEST(StatusScreens, MessagesWrapWholeWithinTheColumn)
{
    // 260 is below the column's limit and narrows the label; 900 leaves room for the full width.
    for (int width : {260, 900}) {
        NeedsConnectionView view(nullptr);
        layOut(view, width, 500);
        QLabel *message = view.messageLabel();
        EXPECT_EQ(message->objectName(), u"catalog.needsConnection"_s);
        EXPECT_LE(message->width(), CatalogStatus::maximumWidth);
        EXPECT_TRUE(message->alignment() & Qt::AlignHCenter);
        // A label lower than the height its text needs at this width would cut lines off.
        EXPECT_GE(message->height(), message->heightForWidth(message->width()));
        const QPoint centre = message->mapTo(&view, message->rect().center());
        // The expected centres are 130 and 450; the tolerance absorbs integer rounding.
        EXPECT_NEAR(centre.x(), width / 2, 2);
        auto *retry = view.findChild<QAbstractButton *>(u"catalog.retry"_s);
        ASSERT_TRUE(retry);
        EXPECT_EQ(retry->accessibleName(), u"Retry"_s);
        EXPECT_TRUE(retry->isEnabled());
    }
}

// Every account column, form, welcome or status, is at most 420 wide with its 24 of padding
// outside that width, and centred: a window wide enough gives the column all 420.
struct ColumnCase
{
    // Becomes the end of the test's name, so it has to be unique and hold only letters, digits and
    // underscores.
    const char *name;
    // Returns a new widget without a parent; the test takes ownership.
    std::function<QWidget *()> make;
    // A widget that spans the column's whole width.
    std::function<QWidget *(QWidget *screen)> spanning;
    // The window's width and the column width expected in it. With 24 of padding on both sides,
    // 468 is the narrowest window that gives the full 420, and 400 leaves 400 - 48 = 352.
    int window;
    int column;
};

class AccountColumn : public ::testing::TestWithParam<ColumnCase>
{};

TEST_P(AccountColumn, IsAtMost420WithThePaddingOutside)
{
    const ColumnCase &c = GetParam();
    std::unique_ptr<QWidget> screen(c.make());
    layOut(*screen, c.window, 900);
    QWidget *spanning = c.spanning(screen.get());
    ASSERT_TRUE(spanning);
    EXPECT_EQ(spanning->width(), c.column);
    // The space left over is split evenly: the column starts at 240 in a window of 900, and at 24,
    // the bare padding, in windows of 468 and 400.
    EXPECT_EQ(spanning->mapTo(screen.get(), QPoint(0, 0)).x(), (c.window - c.column) / 2);
}

QWidget *makeForgotPassword()
{
    return new ForgotPasswordView(nullptr, LensBackend::AuthBootstrap{}, u"a@optarium.test"_s);
}
QWidget *makeRegister()
{
    return new RegisterView(nullptr, RegisterModel::Mode::create, LensBackend::AuthBootstrap{},
                            std::nullopt);
}
QWidget *makeWelcome()
{
    // Made with a reason, because the banner that shows it is what welcomeBanner() measures.
    return new WelcomeView(nullptr, LensBackend::SignedOutReason::sessionExpired());
}
QWidget *makeNeedsConnection()
{
    return new NeedsConnectionView(nullptr);
}
QWidget *formTitle(QWidget *screen)
{
    return screen->findChild<AuthTitle *>();
}
QWidget *welcomeBanner(QWidget *screen)
{
    return screen->findChild<QWidget *>(u"welcome.reasonBanner"_s);
}
// The cast is unchecked: pair this finder only with a factory that makes a CatalogStatus, as the
// status cases do.
QWidget *statusMessage(QWidget *screen)
{
    return static_cast<CatalogStatus *>(screen)->messageLabel();
}

// Wide, exact and narrow windows stand for the column with room to spare, just fitting, and
// squeezed by the padding.
INSTANTIATE_TEST_SUITE_P(
    Screens, AccountColumn,
    ::testing::Values(ColumnCase{"forgotPassword_wide", makeForgotPassword, formTitle, 900, 420},
                      ColumnCase{"forgotPassword_exact", makeForgotPassword, formTitle, 468, 420},
                      ColumnCase{"forgotPassword_narrow", makeForgotPassword, formTitle, 400, 352},
                      ColumnCase{"register_wide", makeRegister, formTitle, 900, 420},
                      ColumnCase{"welcome_wide", makeWelcome, welcomeBanner, 900, 420},
                      ColumnCase{"welcome_exact", makeWelcome, welcomeBanner, 468, 420},
                      ColumnCase{"welcome_narrow", makeWelcome, welcomeBanner, 400, 352},
                      ColumnCase{"status_wide", makeNeedsConnection, statusMessage, 900, 420},
                      ColumnCase{"status_exact", makeNeedsConnection, statusMessage, 468, 420},
                      ColumnCase{"status_narrow", makeNeedsConnection, statusMessage, 400, 352}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
