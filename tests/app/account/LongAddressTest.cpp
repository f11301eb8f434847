#include "tests/app/account/AccountFlowFixture.h"

#include "Optarium/Account/AccountText.h"
#include "Optarium/Account/AuthForm.h"
#include "Optarium/Account/ProviderConsentView.h"
#include "Optarium/Account/VerifyEmailView.h"
#include "tests/app/support/WrappedLabel.h"
#include "tests/support/QtPrinters.h"

#include <QtMath>

using namespace Optarium::Account;
using namespace Qt::Literals::StringLiterals;
using RunningTask::waitUntil;

namespace {

// An address as someone types it, and what it is.
struct LongAddressCase
{
    const char *name;
    QString address;
};

void PrintTo(const LongAddressCase &c, std::ostream *out)
{
    *out << c.name;
}

// The first visible label of `window` whose text, without break points, contains `part`.
QLabel *labelWith(QWidget *window, const QString &part)
{
    const QString wanted = withoutAddressBreaks(part);
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (label->isVisible() && withoutAddressBreaks(label->text()).contains(wanted))
            return label;
    }
    return nullptr;
}

// The label naming `address` shows its whole text in the column, a screen reader reads
// `spoken` exactly, and no line of it starts inside a character (a combining accent or a
// joiner apart from what it belongs to).
void expectShownWhole(QWidget *window, const QString &address, const QString &spoken)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QLabel *label = labelWith(window, address);
    ASSERT_TRUE(label);
    ASSERT_TRUE(label->wordWrap());
    EXPECT_EQ(label->accessibleName(), spoken);
    EXPECT_LE(label->contentsRect().width(), AuthForm::maximumColumnWidth);
    const OptariumTest::WrappedLabel wrapped = OptariumTest::wrappedLabel(label);
    EXPECT_GT(wrapped.lines.size(), 1u);
    for (const OptariumTest::WrappedLabel::Line &line : wrapped.lines) {
        EXPECT_LE(line.width, wrapped.availableWidth) << line.text.toStdString();
        ASSERT_FALSE(line.text.isEmpty());
        const QChar first = line.text.front();
        EXPECT_FALSE(first.isMark() || first == QChar(0x200D)) << line.text.toStdString();
    }
    EXPECT_GE(label->contentsRect().height(), qFloor(wrapped.height));
    const QString text = label->text();
    for (qsizetype i = text.indexOf(QChar(0x200B)); i >= 0 && i + 1 < text.size();
         i = text.indexOf(QChar(0x200B), i + 1))
        EXPECT_FALSE(text.at(i + 1).isMark() || text.at(i + 1) == QChar(0x200D))
            << "break point before " << text.mid(i + 1, 3).toStdString();
    const QRect inWindow(label->mapTo(window, QPoint()), label->size());
    EXPECT_LE(inWindow.right(), window->width());
}

class LongAddress : public AccountFlow, public ::testing::WithParamInterface<LongAddressCase>
{};

TEST_P(LongAddress, ShowsWholeOnEveryScreenThatNamesItAndIsReadAsTyped)
{
    const QString longAddress = GetParam().address;
    const QString shot = u"long-address-"_s + QString::fromLatin1(GetParam().name) + u"-"_s;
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
        gate.get(), longAddress,
        u"If an account exists for "_s + longAddress +
            u", a reset link is on its way. Open it, set a new password, then sign in here."_s));
    shoot(shot + u"reset"_s);

    // Finishing the setup: "Signed in as".
    ASSERT_NO_FATAL_FAILURE(signInDirectly(longAddress));
    ASSERT_TRUE(showing(GateScreen::finishRegistration));
    ASSERT_TRUE(waitUntil([&] { return labelWith(gate.get(), longAddress) != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(
        expectShownWhole(gate.get(), longAddress, u"Signed in as "_s + longAddress + u"."_s));
    shoot(shot + u"finish-setup"_s);

    // Verification.
    app->coordinator.didRegister(longAddress);
    ASSERT_TRUE(showing(GateScreen::verifyEmail));
    ASSERT_TRUE(waitUntil([&] { return labelWith(gate.get(), longAddress) != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(
        expectShownWhole(gate.get(), longAddress,
                         u"We sent a verification link to "_s + longAddress +
                             u". Open it on any device to verify your vantrel account."_s));
    shoot(shot + u"verify"_s);

    // Provider consent names the account the same way.
    ProviderConsentView consent(&app->coordinator, longAddress);
    consent.resize(gate->size());
    consent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&consent));
    ASSERT_NO_FATAL_FAILURE(
        expectShownWhole(&consent, longAddress, u"Signed in as "_s + longAddress + u"."_s));
    OptariumTest::shoot(&consent, shot + u"consent"_s);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, LongAddress,
    ::testing::Values(
        // 70 characters, and nothing in them where a line may break by itself.
        LongAddressCase{
            "latin", u"maximilian.alexander.featherstonehaugh.worthington@research.example.io"_s},
        // Decomposed accents, one of them on the character where a long run is broken.
        LongAddressCase{"accents", u"clotildeannemarielie\u0301lodiefeatherstonehaugh.worthington@"
                                   u"universite\u0301.example.fr"_s},
        // A zero-width space typed (or pasted) into the address is read out too.
        LongAddressCase{"zero-width-space",
                        u"maximilian.alexander\u200Bfeatherstonehaugh.worthington@"
                        u"research.example.io"_s}),
    [](const ::testing::TestParamInfo<LongAddressCase> &info) {
        return QString::fromLatin1(info.param.name).replace(u'-', u'_').toStdString();
    });

} // namespace
