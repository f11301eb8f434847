#include "tests/app/account/AccountFlowFixture.h"

#include "Optarium/Account/AccountText.h"
#include "Optarium/Account/AuthForm.h"
#include "Optarium/Account/ProviderConsentView.h"
#include "Optarium/Account/VerifyEmailView.h"
#include "tests/support/QtPrinters.h"

#include <QTextLayout>
#include <QtMath>

using namespace Optarium::Account;
using namespace Qt::Literals::StringLiterals;
using RunningTask::waitUntil;

namespace {

// 70 characters, and nothing in them where a line may break by itself.
const QString longAddress =
    u"maximilian.alexander.featherstonehaugh.worthington@research.example.io"_s;

// The first visible label of `window` whose text, without break points, contains `part`.
QLabel *labelWith(QWidget *window, const QString &part)
{
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (label->isVisible() && withoutAddressBreaks(label->text()).contains(part))
            return label;
    }
    return nullptr;
}

// The label shows its whole text: laid out as a word-wrapping label lays it out, no line is
// wider than the label, the label is tall enough for every line and stays inside the column.
void expectShownWhole(QWidget *window, const QString &spoken)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QLabel *label = labelWith(window, longAddress);
    ASSERT_TRUE(label);
    ASSERT_TRUE(label->wordWrap());
    EXPECT_EQ(label->accessibleName(), spoken);
    const int width = label->contentsRect().width();
    EXPECT_LE(width, AuthForm::maximumColumnWidth);
    QTextLayout layout(label->text(), label->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        EXPECT_LE(line.naturalTextWidth(), width)
            << withoutAddressBreaks(layout.text().mid(line.textStart(), line.textLength()))
                   .toStdString();
        height += line.height();
    }
    layout.endLayout();
    EXPECT_GE(label->contentsRect().height(), qFloor(height));
    const QRect inWindow(label->mapTo(window, QPoint()), label->size());
    EXPECT_LE(inWindow.right(), window->width());
}

TEST_F(AccountFlow, LongAddressShowsWholeOnEveryScreenThatNamesIt)
{
    control(
        u"createAccount"_s,
        {{u"email"_s, longAddress}, {u"password"_s, password}, {u"registrationComplete"_s, false}});
    launch();
    ASSERT_TRUE(showing(GateScreen::welcome));

    // Password reset.
    openSignIn();
    click(u"signIn.forgotPassword"_s);
    type(u"forgotPassword.email"_s, longAddress);
    click(u"forgotPassword.submit"_s);
    ASSERT_TRUE(waitUntil([&] { return labelWith(gate.get(), longAddress) != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(expectShownWhole(
        gate.get(), u"If an account exists for "_s + longAddress +
                        u", a reset link is on its way. Open it, set a new password, then sign "
                        u"in here."_s));
    shoot(u"long-address-reset"_s);

    // Finishing the setup: "Signed in as".
    ASSERT_NO_FATAL_FAILURE(signInDirectly(longAddress));
    ASSERT_TRUE(showing(GateScreen::finishRegistration));
    ASSERT_TRUE(waitUntil([&] { return labelWith(gate.get(), longAddress) != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(
        expectShownWhole(gate.get(), u"Signed in as "_s + longAddress + u"."_s));
    shoot(u"long-address-finish-setup"_s);

    // Verification.
    app->coordinator.didRegister(longAddress);
    ASSERT_TRUE(showing(GateScreen::verifyEmail));
    ASSERT_TRUE(waitUntil([&] { return labelWith(gate.get(), longAddress) != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(expectShownWhole(
        gate.get(), u"We sent a verification link to "_s + longAddress +
                        u". Open it on any device to verify your vantrel account."_s));
    shoot(u"long-address-verify"_s);

    // Provider consent names the account the same way.
    ProviderConsentView consent(&app->coordinator, longAddress);
    consent.resize(gate->size());
    consent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&consent));
    ASSERT_NO_FATAL_FAILURE(expectShownWhole(&consent, u"Signed in as "_s + longAddress + u"."_s));
    OptariumTest::shoot(&consent, u"long-address-consent"_s);
}

} // namespace
