#include "tests/app/account/AccountFlowFixture.h"

#include "Optarium/Account/AuthTask.h"
#include "Optarium/Account/RegisterView.h"
#include "Optarium/Account/VerifyEmailView.h"
#include "tests/support/QtPrinters.h"

#include <sstream>
#include <tuple>

using namespace Optarium::Account;
using namespace Qt::Literals::StringLiterals;
using LensBackend::AuthState;
using RunningTask::waitUntil;

namespace {

// The step whose answer the backend holds, and what it answers once let go: a success, as if
// the backend had done the step before the session ended.
enum class Step { finishSetup, verificationCheck };

// Who is signed in when the answer comes back, after the user signed out of the session
// that asked.
enum class Since { anotherAccount, nobody, sameAccount };

void PrintTo(Step step, std::ostream *os)
{
    *os << (step == Step::finishSetup ? "FinishSetup" : "VerificationCheck");
}

void PrintTo(Since since, std::ostream *os)
{
    switch (since) {
    case Since::anotherAccount:
        *os << "AnotherAccountIn";
        break;
    case Since::nobody:
        *os << "NobodyIn";
        break;
    case Since::sameAccount:
        *os << "SameAccountBack";
        break;
    }
}

std::string nameOf(const ::testing::TestParamInfo<std::tuple<Step, Since>> &info)
{
    std::ostringstream name;
    PrintTo(std::get<0>(info.param), &name);
    PrintTo(std::get<1>(info.param), &name);
    return name.str();
}

class LateAccountStep : public AccountFlow,
                        public ::testing::WithParamInterface<std::tuple<Step, Since>>
{
public:
    Step step() const { return std::get<0>(GetParam()); }
    Since since() const { return std::get<1>(GetParam()); }

    bool hasStoredSession() { return QCoro::waitFor(app->session->hasSession()); }

    void signOutDirectly()
    {
        Running signingOut(app->coordinator.signOut());
        std::exception_ptr error;
        ASSERT_TRUE(signingOut.wait(error));
    }
};

// A completion or a verification check that lands after the user signed out belongs to the
// session that is gone: it changes nothing, and the welcome screen of a user who just signed
// out does not say the session ended.
TEST_P(LateAccountStep, ChangesNothingAfterASignOut)
{
    const QString first = u"late-step-a@optarium.test"_s;
    const QString other = u"late-step-b@optarium.test"_s;
    control(u"createAccount"_s, {{u"email"_s, first},
                                 {u"password"_s, password},
                                 {u"registrationComplete"_s, step() != Step::finishSetup},
                                 {u"emailVerified"_s, false}});
    launch();
    ASSERT_TRUE(showing(GateScreen::welcome));
    ASSERT_NO_FATAL_FAILURE(signInDirectly(first));

    QString path;
    QString body;
    std::shared_ptr<AuthTask> task;
    if (step() == Step::finishSetup) {
        ASSERT_TRUE(showing(GateScreen::finishRegistration));
        path = u"/api/trpc/auth.completeEmailPasswordRegistration"_s;
        body = uR"({"result":{"data":{"json":{"success":true}}}})"_s;
        task = find<RegisterView>(u"register.view"_s)->model()->task();
        click(u"register.legalToggle"_s);
        ASSERT_TRUE(waitUntil([&] { return enabled(u"register.submit"_s); }));
    } else {
        // Registered a moment ago: the verification screen.
        app->coordinator.didRegister(first);
        ASSERT_TRUE(showing(GateScreen::verifyEmail));
        path = u"/api/auth/user/email/verify"_s;
        body = uR"({"status":"OK","isVerified":true})"_s;
        task = find<VerifyEmailView>(u"verifyEmail.view"_s)->model()->task();
    }
    const int faultId = control(u"fault"_s, {{u"path"_s, path},
                                             {u"hold"_s, true},
                                             {u"status"_s, 200},
                                             {u"body"_s, body},
                                             {u"times"_s, 1}})
                            .value(u"faultId"_s)
                            .toInt();
    click(step() == Step::finishSetup ? u"register.submit"_s : u"verifyEmail.recheck"_s);
    ASSERT_TRUE(waitUntil([&] { return requestsTo(path).size() == 1; }));
    ASSERT_TRUE(task->isRunning());

    // Signed out while the answer waits: from the screen itself where it offers it.
    if (step() == Step::finishSetup)
        click(u"register.signOut"_s);
    else
        ASSERT_NO_FATAL_FAILURE(signOutDirectly());
    ASSERT_TRUE(showing(GateScreen::welcome));
    if (since() == Since::anotherAccount) {
        createAccount(other);
        ASSERT_NO_FATAL_FAILURE(signInDirectly(other));
        ASSERT_TRUE(showing(GateScreen::content));
    } else if (since() == Since::sameAccount) {
        ASSERT_NO_FATAL_FAILURE(signInDirectly(first));
        ASSERT_TRUE(showing(step() == Step::finishSetup ? GateScreen::finishRegistration
                                                        : GateScreen::content));
    }
    const AuthState before = app->coordinator.authState();
    const GateScreen screen = gate->screen();
    control(u"clearRequests"_s);

    EXPECT_EQ(control(u"release"_s, {{u"faultId"_s, faultId}}).value(u"released"_s).toInt(), 1);
    ASSERT_TRUE(waitUntil([&] { return !task->isRunning(); }));
    settle();
    EXPECT_EQ(app->coordinator.authState(), before);
    EXPECT_EQ(gate->screen(), screen);
    EXPECT_EQ(hasStoredSession(), since() != Since::nobody);
    EXPECT_TRUE(requestsTo(u"/api/trpc/auth.me"_s).isEmpty());
    if (since() == Since::nobody) {
        EXPECT_EQ(before, AuthState::signedOut(LensBackend::SignedOutReason::signedOut()));
        EXPECT_FALSE(visibleNow(u"welcome.reasonBanner"_s));
    }
}

INSTANTIATE_TEST_SUITE_P(
    All, LateAccountStep,
    ::testing::Combine(::testing::Values(Step::finishSetup, Step::verificationCheck),
                       ::testing::Values(Since::anotherAccount, Since::nobody, Since::sameAccount)),
    [](const auto &info) { return nameOf(info); });

} // namespace
