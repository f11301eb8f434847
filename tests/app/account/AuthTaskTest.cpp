/*
 * Checks how startAuthStep runs a coroutine step on a shared AuthTask: it marks the task as
 * running, clears the old message, and on completion leaves either no message or the text of the
 * failure. A Latch keeps the step suspended so that a test can inspect the task midway, then lets
 * it finish with or without an exception; waitUntil comes before the checks on the outcome. The
 * remaining tests cover widgets that show outside text literally and an error line that takes no
 * space while empty.
 */
#include "Optarium/Account/AuthTask.h"
#include "Optarium/Account/AuthButton.h"
#include "Optarium/Account/AuthForm.h"
#include "Optarium/Account/WelcomeView.h"
#include "backend/account/AuthFailure.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RunningTask.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroSignal>

#include <QAccessible>
#include <QLabel>
#include <QSignalSpy>

using namespace Optarium::Account;
using namespace Qt::Literals::StringLiterals;
using LensBackend::AuthFailure;
using RunningTask::waitUntil;

namespace {

// Holds a step until the test lets it go, with or without a failure.
class Latch : public QObject
{
    Q_OBJECT
public:
    // Counts the steps that really began, which is how a test sees that a refused step never ran.
    int started = 0;
    void release(std::exception_ptr failure = {})
    {
        // Stored before the signal goes out, because the resumed coroutine reads it. An empty
        // pointer means success and also clears a failure left by an earlier release.
        m_failure = failure;
        Q_EMIT released();
    }
    std::exception_ptr failure() const { return m_failure; }

Q_SIGNALS:
    void released();

private:
    std::exception_ptr m_failure;
};

// The pointer is taken by value so that it lives in the coroutine frame across the suspension.
// Being a QPointer, it turns null if the latch is destroyed meanwhile, hence the check after the
// wait.
QCoro::Task<> held(QPointer<Latch> latch)
{
    ++latch->started;
    co_await qCoro(latch.data(), &Latch::released);
    if (latch && latch->failure())
        std::rethrow_exception(latch->failure());
}

// Only packages the step: held() starts when the returned callable is invoked. The lambda is not a
// coroutine itself, so the suspended step does not depend on its capture.
AuthStep stepOn(Latch *latch)
{
    return [target = QPointer(latch)] { return held(target); };
}

TEST(AuthTask, NotifiesOnlyRealChanges)
{
    AuthTask task;
    QSignalSpy running(&task, &AuthTask::runningChanged);
    QSignalSpy message(&task, &AuthTask::messageChanged);
    // A new task is already idle and without a message, so these two calls change nothing and must
    // not signal. Of the four calls after them, only the first of each pair counts.
    task.setRunning(false);
    task.setMessage(std::nullopt);
    task.setRunning(true);
    task.setRunning(true);
    task.setMessage(u"a"_s);
    task.setMessage(u"a"_s);
    EXPECT_EQ(running.count(), 1);
    EXPECT_EQ(message.count(), 1);
}

TEST(AuthTask, ASecondStepWhileOneRunsDoesNothingButItsClosingHook)
{
    auto task = std::make_shared<AuthTask>();
    task->setMessage(u"Earlier failure"_s);
    Latch latch;
    int always = 0;
    int failures = 0;
    AuthStepHooks hooks;
    hooks.always = [&] { ++always; };
    hooks.onFailure = [&] { ++failures; };

    startAuthStep(task, stepOn(&latch), hooks);
    // The old message goes as soon as the step starts.
    EXPECT_TRUE(task->isRunning());
    EXPECT_EQ(task->message(), std::nullopt);
    startAuthStep(task, stepOn(&latch), hooks);
    EXPECT_EQ(latch.started, 1);
    // The refused call runs its closing hook at once, while the first step is still held. The
    // first step adds its own later, making two; the refusal does not count as a failure.
    EXPECT_EQ(always, 1);

    latch.release(std::make_exception_ptr(AuthFailure::of(AuthFailure::Kind::wrongCredentials)));
    ASSERT_TRUE(waitUntil([&] { return !task->isRunning(); }));
    EXPECT_EQ(task->message(), u"Incorrect email or password. Please try again."_s);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(always, 2);
}

TEST(AuthTask, CancelledStepEndsQuietlyAndOutlivesItsOwner)
{
    // Watches the task without keeping it alive, so expiry shows that the finished step gave up
    // the last reference.
    std::weak_ptr<AuthTask> watched;
    Latch latch;
    {
        auto task = std::make_shared<AuthTask>();
        watched = task;
        startAuthStep(task, stepOn(&latch));
    }
    // The screen that made the task is gone; the step keeps it.
    ASSERT_FALSE(watched.expired());
    EXPECT_TRUE(watched.lock()->isRunning());
    latch.release(std::make_exception_ptr(AuthFailure::of(AuthFailure::Kind::cancelled)));
    EXPECT_TRUE(waitUntil([&] { return watched.expired(); }));

    // The second round keeps its own reference, because the message can only be read while the
    // task exists.
    auto task = std::make_shared<AuthTask>();
    startAuthStep(task, stepOn(&latch));
    latch.release(std::make_exception_ptr(AuthFailure::of(AuthFailure::Kind::cancelled)));
    ASSERT_TRUE(waitUntil([&] { return !task->isRunning(); }));
    EXPECT_EQ(task->message(), std::nullopt);
}

// Text from outside is never read as markup, and an ampersand is never a mnemonic.
TEST(OutsideText, ShowsMarkupAndAmpersandsLiterally)
{
    const QString outside = u"<b>x</b> & y"_s;

    WelcomeView welcome(nullptr, LensBackend::SignedOutReason::accountBlocked(outside));
    auto *banner = welcome.findChild<QWidget *>(u"welcome.reasonBanner"_s);
    ASSERT_TRUE(banner);
    auto *label = banner->findChild<QLabel *>();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), outside);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // The view is never shown here, so isVisible() would be false; isVisibleTo() tells whether the
    // banner would appear along with it.
    EXPECT_TRUE(banner->isVisibleTo(&welcome));

    AuthErrorText error(u"test.error"_s);
    error.setMessage(outside);
    EXPECT_EQ(error.text(), outside);
    ASSERT_TRUE(error.findChild<QLabel *>());
    EXPECT_EQ(error.findChild<QLabel *>()->textFormat(), Qt::PlainText);

    AuthButton button(outside, AuthButton::Style::secondary);
    // The text property carries the doubled ampersand that Qt draws as one, while the title and
    // the accessible name keep the original string.
    EXPECT_EQ(button.text(), u"<b>x</b> && y"_s);
    EXPECT_EQ(button.title(), outside);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&button)->text(QAccessible::Name), outside);
}

TEST(AuthErrorText, WithoutAMessageTakesNoRoom)
{
    AuthForm form;
    form.resize(400, 600);
    auto *error = new AuthErrorText(u"test.error"_s);
    auto *below = new QLabel(u"below"_s);
    form.addWidget(new QLabel(u"above"_s));
    form.addWidget(error);
    form.addWidget(below);
    form.show();
    // Layout changes are applied through posted events, so positions are current only after these
    // have been processed.
    QCoreApplication::processEvents();
    const int without = below->y();
    error->setMessage(u"Went wrong"_s);
    QCoreApplication::processEvents();
    // Growing by more than the spacing proves that the message adds height of its own and not
    // merely another gap.
    EXPECT_GT(below->y(), without + AuthForm::spacing);
    error->setMessage(std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(below->y(), without);
}

} // namespace

#include "AuthTaskTest.moc"
