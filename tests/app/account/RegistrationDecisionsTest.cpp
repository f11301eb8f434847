/*
 * Checks the decisions behind the registration, e-mail verification and account deletion screens,
 * without a backend. Rules that depend only on their inputs are called as static functions over
 * tables of cases, and those that depend on time get a fixed instant, so the clock has no part in
 * the result. The models and views are built with a null coordinator, and their titles are read
 * from the widgets or the window title. The navigation stack is tested with plain widgets as its
 * screens.
 */
#include "Optarium/Account/DeleteAccountSheet.h"
#include "Optarium/Account/NavigationStack.h"
#include "Optarium/Account/RegisterView.h"
#include "Optarium/Account/VerifyEmailView.h"
#include "backend/account/AuthFailure.h"
#include "backend/account/RegistrationPasswordPolicy.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Optarium::Account;
using namespace Qt::Literals::StringLiterals;
using LensBackend::AuthBootstrap;
using LensBackend::AuthFailure;
using LensBackend::BootstrapState;

namespace {

// ---- registration: canSubmit ----

struct SubmitCase
{
    // Used as the test's name, so it must be unique in its table and made of letters, digits or
    // underscores.
    const char *name;
    RegisterModel::Inputs inputs;
    bool expected;
};

// The inputs of a form that can be submitted. Fields not set here, such as running, finishSetup
// and turnstileActive, keep their defaults and count as off, so a table row states only how it
// departs from this.
RegisterModel::Inputs ready()
{
    RegisterModel::Inputs in;
    in.agreed = true;
    in.hasBootstrap = true;
    in.email = u"new@optarium.test"_s;
    in.password = u"abcdefg1"_s;
    in.confirmation = u"abcdefg1"_s;
    return in;
}

// Applies a change to a fresh copy of ready(), so rows cannot affect each other. A template,
// because each lambda has a type of its own.
template <typename F>
RegisterModel::Inputs with(F change)
{
    RegisterModel::Inputs in = ready();
    change(in);
    return in;
}

class CanSubmit : public ::testing::TestWithParam<SubmitCase>
{
};

TEST_P(CanSubmit, Decides)
{
    EXPECT_EQ(RegisterModel::canSubmit(GetParam().inputs), GetParam().expected);
}

// Whitespace is judged differently by field. An e-mail made only of blanks counts as empty, the
// ideographic and no-break spaces included, while one with blanks around it is accepted. Passwords
// are not trimmed: a single trailing space in the confirmation is a mismatch.
INSTANTIATE_TEST_SUITE_P(
    Registration, CanSubmit,
    ::testing::Values(
        SubmitCase{"ready", ready(), true},
        SubmitCase{"notAgreed", with([](auto &in) { in.agreed = false; }), false},
        SubmitCase{"noBootstrap", with([](auto &in) { in.hasBootstrap = false; }), false},
        SubmitCase{"running", with([](auto &in) { in.running = true; }), false},
        SubmitCase{"blankEmail", with([](auto &in) { in.email = u" \t "_s; }), false},
        SubmitCase{"pastedBlankEmail", with([](auto &in) { in.email = u"\u3000\u00A0\t"_s; }),
                   false},
        SubmitCase{"paddedEmail", with([](auto &in) { in.email = u"  a@b.test\t"_s; }), true},
        SubmitCase{"emptyPasswords",
                   with([](auto &in) { in.password = in.confirmation = QString(); }), false},
        SubmitCase{"mismatch", with([](auto &in) { in.confirmation = u"abcdefg2"_s; }), false},
        SubmitCase{"trailingSpaceCounts", with([](auto &in) { in.confirmation = u"abcdefg1 "_s; }),
                   false},
        SubmitCase{"canonicalEquivalence", with([](auto &in) {
                       // The same word in two encodings: é as one code point here, e with a
                       // combining accent below. They are 8 and 9 code units long, so a plain
                       // string comparison would refuse what the user sees as equal.
                       in.password = u"caf\u00e9word"_s;
                       in.confirmation = u"cafe\u0301word"_s;
                   }),
                   true},
        // The password rule is not part of it: the step refuses a short one.
        SubmitCase{"shortPassword",
                   with([](auto &in) { in.password = in.confirmation = u"abc1"_s; }), true},
        SubmitCase{"checkWithoutToken", with([](auto &in) { in.turnstileActive = true; }), false},
        SubmitCase{"checkWithToken", with([](auto &in) {
                       // The active check blocks the form in the row above; the token is what
                       // lifts it.
                       in.turnstileActive = true;
                       in.hasToken = true;
                   }),
                   true},
        SubmitCase{"finishSetupNeedsNoFields", with([](auto &in) {
                       // Both waivers are tested at once: the fields are empty and the check is
                       // active without a token, yet the form can be submitted.
                       in.finishSetup = true;
                       in.email = in.password = in.confirmation = QString();
                       in.turnstileActive = true;
                   }),
                   true},
        SubmitCase{"pendingIntentNeedsNoFields", with([](auto &in) {
                       // Only the password is emptied and the confirmation keeps abcdefg1, so a
                       // pending intent passes over the mismatch as well as the empty field.
                       in.pendingIntent = true;
                       in.password = QString();
                   }),
                   true},
        SubmitCase{"finishSetupStillNeedsAgreement", with([](auto &in) {
                       // The fields are left filled in, so the missing agreement is the only thing
                       // that can refuse this one.
                       in.finishSetup = true;
                       in.agreed = false;
                   }),
                   false}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- registration: the password rule's chips ----

struct RuleCase
{
    // UTF-16, so that a row can hold letters outside Latin. It must end in a null, as fromUtf16()
    // is given no length.
    const char16_t *password;
    bool length;
    bool letter;
};

class PasswordRule : public ::testing::TestWithParam<RuleCase>
{
};

TEST_P(PasswordRule, ChipStates)
{
    const auto met =
        LensBackend::RegistrationPasswordPolicy::requirements(QString::fromUtf16(GetParam().password));
    EXPECT_EQ(met.hasMinimumLength, GetParam().length);
    EXPECT_EQ(met.hasLetter, GetParam().letter);
}

// The two rules are judged apart. Length needs 8 characters: seven digits fail, eight pass, and so
// do ten symbols. A letter of any of the scripts tried will do: seven digits and a Cyrillic letter
// meet both rules, while two Han characters meet the letter rule but are too short.
INSTANTIATE_TEST_SUITE_P(Registration, PasswordRule,
                         ::testing::Values(RuleCase{u"", false, false},
                                           RuleCase{u"1234567", false, false},
                                           RuleCase{u"12345678", true, false},
                                           RuleCase{u"!@#$%^&*()", true, false},
                                           RuleCase{u"abc", false, true},
                                           RuleCase{u"1234567\u0436", true, true},
                                           RuleCase{u"\u6f22\u5b57", false, true}));

TEST(RegistrationModel, AgreementFollowsTheMatchAndTheStepTitleThePendingIntent)
{
    AuthBootstrap bootstrap;
    auto model = std::make_shared<RegisterModel>(nullptr, RegisterModel::Mode::create, bootstrap,
                                                 std::nullopt);
    EXPECT_EQ(model->stepTitle(), u"Create account"_s);
    // Both passwords are still empty here: being equal is not enough for a match.
    EXPECT_FALSE(model->agreementEnabled());
    model->setPassword(u"abcdefg1"_s);
    model->setConfirmation(u"abcdefg1"_s);
    EXPECT_TRUE(model->agreementEnabled());
    model->setAgreed(true);
    // Breaking the match withdraws the agreement.
    model->setPassword(u"abcdefg12"_s);
    // The agreement itself is cleared, not just its control disabled, so agreeing to the earlier
    // entry does not carry over to the changed one.
    EXPECT_FALSE(model->agreed());
    EXPECT_FALSE(model->agreementEnabled());

    auto finish = std::make_shared<RegisterModel>(nullptr, RegisterModel::Mode::finishSetup,
                                                  std::nullopt, u"x@y.test"_s);
    EXPECT_EQ(finish->stepTitle(), u"Finish account setup"_s);
    // Finishing the setup has no passwords to match, so the agreement is open from the start.
    EXPECT_TRUE(finish->agreementEnabled());
    // Without a coordinator there is no ready bootstrap: nothing to submit.
    finish->setAgreed(true);
    EXPECT_FALSE(finish->canSubmit());
}

// ---- the navigation bar ----

TEST(NavigationStack, BarShowsTheTopTitleAndFollowsAScreenThatRetitlesItself)
{
    // Reads the bar as a title and whether the back button shows. isVisibleTo(&stack) is needed
    // because the stacks are never shown: isVisible() would be false for both widgets whatever the
    // bar had decided.
    auto bar = [](NavigationStack &stack) {
        auto *title = stack.findChild<QLabel *>(u"navigation.title"_s);
        auto *back = stack.findChild<QAbstractButton *>(u"navigation.back"_s);
        return std::tuple(title->isVisibleTo(&stack) ? title->text() : u"(none)"_s,
                          back->isVisibleTo(&stack));
    };

    NavigationStack untitled(new QWidget);
    EXPECT_EQ(bar(untitled), std::tuple(u"(none)"_s, false));
    auto *pushed = new QWidget;
    untitled.push(pushed, u"Create account"_s);
    EXPECT_EQ(bar(untitled), std::tuple(u"Create account"_s, true));
    // The title given to push() is only the first one: a later change of the widget's window title
    // replaces it in the bar.
    pushed->setWindowTitle(u"Finish account setup"_s);
    EXPECT_EQ(bar(untitled), std::tuple(u"Finish account setup"_s, true));
    untitled.pop();
    EXPECT_EQ(bar(untitled), std::tuple(u"(none)"_s, false));

    // A titled root shows its title without a way back, and follows it.
    auto *root = new QWidget;
    // Set before the stack exists, so this title has to be read when the stack is built. The
    // change to "Other" further down has to be noticed afterwards.
    root->setWindowTitle(u"Finish account setup"_s);
    NavigationStack titled(root);
    EXPECT_EQ(bar(titled), std::tuple(u"Finish account setup"_s, false));
    root->setWindowTitle(u"Other"_s);
    EXPECT_EQ(bar(titled), std::tuple(u"Other"_s, false));
}

TEST(RegisterView, NavigationTitleIsTheStepTitleAndFinishSetupTakesANewAddress)
{
    RegisterView create(nullptr, RegisterModel::Mode::create, AuthBootstrap{}, std::nullopt);
    // The window title is what the navigation bar follows, so the view has to keep its step title
    // there.
    EXPECT_EQ(create.windowTitle(), u"Create account"_s);

    RegisterView finish(nullptr, RegisterModel::Mode::finishSetup, std::nullopt, std::nullopt);
    EXPECT_EQ(finish.windowTitle(), u"Finish account setup"_s);
    // Looks the title up at each call, so it holds even if setEmail() puts a new widget in place
    // of the old. Any number of titles but one comes back as text, such as "(2 titles)", and shows
    // in the failed comparison.
    auto header = [&] {
        const QList<AuthTitle *> titles = finish.findChildren<AuthTitle *>();
        return titles.size() == 1 ? titles[0]->accessibleName() : u"(%1 titles)"_s.arg(titles.size());
    };
    EXPECT_EQ(header(), u"Finish account setup"_s);
    // Kept to show that a new address changes only the header: the view must go on with the same
    // model, or the agreement already given would be lost.
    const std::shared_ptr<RegisterModel> model = finish.model();
    model->setAgreed(true);
    finish.setEmail(u"a@optarium.test"_s);
    EXPECT_EQ(header(), u"Finish account setup, Signed in as a@optarium.test."_s);
    finish.setEmail(std::nullopt);
    EXPECT_EQ(header(), u"Finish account setup"_s);
    EXPECT_EQ(finish.model(), model);
    EXPECT_TRUE(model->agreed());
}

// ---- e-mail verification ----

const QDateTime t0 = QDateTime(QDate(2026, 12, 16), QTime(12, 0), QTimeZone::utc());

struct CooldownCase
{
    // Empty when no e-mail has been sent again yet, which means no wait.
    std::optional<qint64> resentMsAgo;
    int cooldown;
    const char *title;
};

class ResendCooldown : public ::testing::TestWithParam<CooldownCase>
{
};

TEST_P(ResendCooldown, CountsDownWholeSeconds)
{
    const auto &c = GetParam();
    const std::optional<QDateTime> last =
        c.resentMsAgo ? std::optional(t0.addMSecs(-*c.resentMsAgo)) : std::nullopt;
    const int cooldown = VerifyEmailModel::resendCooldown(t0, last);
    EXPECT_EQ(cooldown, c.cooldown);
    // The title is made from the computed seconds, not from the expected ones, so the row checks
    // both steps together. At 0 the part in parentheses is dropped.
    EXPECT_EQ(VerifyEmailModel::resendTitle(cooldown), QString::fromUtf8(c.title));
}

// The wait is 30 seconds and what is left is rounded up. After 1 ms, 29.999 s remain and show as
// 30; after 28500 ms, 1.5 s show as 2; after 29001 ms, 0.999 s show as 1. So 0 appears only when
// the wait is really over, at 30000 ms, and it does not go negative at 95000 ms.
INSTANTIATE_TEST_SUITE_P(Verification, ResendCooldown,
                         ::testing::Values(CooldownCase{std::nullopt, 0, "Resend email"},
                                           CooldownCase{0, 30, "Resend email (30 s)"},
                                           CooldownCase{1, 30, "Resend email (30 s)"},
                                           CooldownCase{1000, 29, "Resend email (29 s)"},
                                           CooldownCase{28500, 2, "Resend email (2 s)"},
                                           CooldownCase{29001, 1, "Resend email (1 s)"},
                                           CooldownCase{30000, 0, "Resend email"},
                                           CooldownCase{95000, 0, "Resend email"}));

struct CheckCase
{
    const char *name;
    BootstrapState bootstrap;
    // Empty when the time of the sign-up is not known.
    std::optional<qint64> signedUpSecondsAgo;
    bool needed;
};

// A ready state in which only the check's flag varies, to set it apart from a state that is still
// loading.
BootstrapState readyWithCheck(bool active)
{
    AuthBootstrap bootstrap;
    bootstrap.turnstileActive = active;
    return BootstrapState::ready(bootstrap);
}

class VerificationCheck : public ::testing::TestWithParam<CheckCase>
{
};

TEST_P(VerificationCheck, NeededAfterTheFirstMinute)
{
    const auto &c = GetParam();
    const std::optional<QDateTime> signedUp =
        c.signedUpSecondsAgo ? std::optional(t0.addSecs(-*c.signedUpSecondsAgo)) : std::nullopt;
    EXPECT_EQ(VerifyEmailModel::turnstileNeeded(c.bootstrap, signedUp, t0), c.needed);
}

// The minute includes its end: 60 seconds after the sign-up no check is needed, at 61 it is. An
// unknown sign-up time counts as long ago, so the check is needed. While the bootstrap is loading
// or its check is not active, none is needed whatever the time.
INSTANTIATE_TEST_SUITE_P(
    Verification, VerificationCheck,
    ::testing::Values(CheckCase{"notReady", BootstrapState::loading(), std::nullopt, false},
                      CheckCase{"notActive", readyWithCheck(false), std::nullopt, false},
                      CheckCase{"noSignUpTime", readyWithCheck(true), std::nullopt, true},
                      CheckCase{"justSignedUp", readyWithCheck(true), 5, false},
                      CheckCase{"exactlyAMinute", readyWithCheck(true), 60, false},
                      CheckCase{"afterAMinute", readyWithCheck(true), 61, true},
                      CheckCase{"afterAMinuteNotActive", readyWithCheck(false), 61, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Verification, ResendNeedsNoStepNoCooldownAndATokenWhenChecked)
{
    // The arguments are a step under way, the seconds left to wait, whether a check is needed and
    // whether there is a token. Each refusal below changes one of them from this allowed call, and
    // the last line adds the token that lifts the third refusal.
    EXPECT_TRUE(VerifyEmailModel::resendEnabled(false, 0, false, false));
    EXPECT_FALSE(VerifyEmailModel::resendEnabled(true, 0, false, false));
    EXPECT_FALSE(VerifyEmailModel::resendEnabled(false, 1, false, false));
    EXPECT_FALSE(VerifyEmailModel::resendEnabled(false, 0, true, false));
    EXPECT_TRUE(VerifyEmailModel::resendEnabled(false, 0, true, true));
}

// ---- delete-account sheet ----

struct WordCase
{
    const char *typed;
    bool confirms;
};

class ConfirmationWord : public ::testing::TestWithParam<WordCase>
{
};

TEST_P(ConfirmationWord, OnlyTheExactWord)
{
    EXPECT_EQ(DeleteAccountSheet::confirms(QString::fromUtf8(GetParam().typed)),
              GetParam().confirms);
}

// The input is compared as it stands: case counts, and a space before or after the word is not
// trimmed away.
INSTANTIATE_TEST_SUITE_P(DeleteAccount, ConfirmationWord,
                         ::testing::Values(WordCase{"", false}, WordCase{"delete", false},
                                           WordCase{"DELETE ", false}, WordCase{" DELETE", false},
                                           WordCase{"DELETEX", false}, WordCase{"Delete", false},
                                           WordCase{"DELETE", true}));

TEST(DeleteAccount, DeletionDateIsThirtyDaysLaterWithoutWeekday)
{
    // The locale is passed in, so the expected text does not depend on the machine's settings.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // November has 30 days, so here thirty days later is the same day of the next month. The
    // December case tells days from months: with 31 days in that month, the 16th leads to the
    // 15th.
    EXPECT_EQ(DeleteAccountSheet::deletionDateText(QDate(2026, 11, 15), english),
              u"December 15, 2026"_s);
    // Across a month and a year end.
    EXPECT_EQ(DeleteAccountSheet::deletionDateText(QDate(2026, 12, 16), english),
              u"January 15, 2027"_s);
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(DeleteAccountSheet::deletionDateText(QDate(2026, 11, 15), german),
              u"15. Dezember 2026"_s);
}

TEST(DeleteAccount, OfflineHasTheSheetsOwnText)
{
    // The message speaks of deleting the account, so offline gets a text made for this sheet.
    EXPECT_EQ(DeleteAccountSheet::errorMessage(
                  std::make_exception_ptr(AuthFailure::of(AuthFailure::Kind::offline))),
              u"An internet connection is needed to delete your account."_s);
    EXPECT_EQ(DeleteAccountSheet::errorMessage(
                  std::make_exception_ptr(AuthFailure::of(AuthFailure::Kind::unauthenticated))),
              u"Your session ended. Please sign in again."_s);
    // An exception that is not an AuthFailure gets the general text, and its own "x" is not shown
    // to the user.
    EXPECT_EQ(DeleteAccountSheet::errorMessage(std::make_exception_ptr(std::runtime_error("x"))),
              u"Something went wrong. Please try again."_s);
}

} // namespace
