#include "Optarium/Account/StatusScreens.h"
#include "tests/app/support/Screenshots.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

using namespace Optarium::Account;
using namespace Qt::Literals::StringLiterals;

namespace {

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
    for (int width : {260, 900}) {
        NeedsConnectionView view(nullptr);
        layOut(view, width, 500);
        QLabel *message = view.messageLabel();
        EXPECT_EQ(message->objectName(), u"catalog.needsConnection"_s);
        EXPECT_LE(message->width(), CatalogStatus::maximumWidth - 2 * 24);
        EXPECT_TRUE(message->alignment() & Qt::AlignHCenter);
        EXPECT_GE(message->height(), message->heightForWidth(message->width()));
        const QPoint centre = message->mapTo(&view, message->rect().center());
        EXPECT_NEAR(centre.x(), width / 2, 2);
        auto *retry = view.findChild<QAbstractButton *>(u"catalog.retry"_s);
        ASSERT_TRUE(retry);
        EXPECT_EQ(retry->accessibleName(), u"Retry"_s);
        EXPECT_TRUE(retry->isEnabled());
    }
}

} // namespace
