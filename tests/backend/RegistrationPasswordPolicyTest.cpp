/*
 * Checks the password rules for registration: a checklist of single requirements and the one
 * message shown for a password. Each row states both for the same input, so the two answers cannot
 * drift apart unnoticed.
 */
#include "backend/account/RegistrationPasswordPolicy.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestNames.h"

#include <gtest/gtest.h>

using namespace LensBackend;
using namespace Qt::Literals::StringLiterals;

namespace {

struct PasswordCase
{
    const char16_t *password;
    bool hasMinimumLength;
    bool hasLetter;
    const char16_t *error; // nullptr: passes
};

void PrintTo(const PasswordCase &c, std::ostream *os)
{
    *os << QString::fromUtf16(c.password).toStdString();
}

class PasswordPolicy : public ::testing::TestWithParam<PasswordCase>
{};

TEST_P(PasswordPolicy, ChecklistAndMessage)
{
    // Reads up to the terminating zero, so a row cannot contain a zero character.
    const QString password = QString::fromUtf16(GetParam().password);
    const auto r = RegistrationPasswordPolicy::requirements(password);
    EXPECT_EQ(r.hasMinimumLength, GetParam().hasMinimumLength);
    EXPECT_EQ(r.hasLetter, GetParam().hasLetter);
    const std::optional<QString> error = RegistrationPasswordPolicy::error(password);
    // The message is compared by its text, not by its pointer; a null pointer stands for no error
    // at all.
    if (GetParam().error)
        EXPECT_EQ(error, QString::fromUtf16(GetParam().error));
    else
        EXPECT_EQ(error, std::nullopt);
}

const char16_t *tooShort = u"Password must be at least 8 characters.";
const char16_t *noLetter = u"Password must contain at least one letter.";

// When both rules fail, the length is reported first, as for `1234567`. Length counts UTF-16
// units, so four characters outside the basic plane are enough. Letters of other scripts count as
// letters, but eight combining accents meet the length and still contain no letter.
INSTANTIATE_TEST_SUITE_P(Passwords, PasswordPolicy,
                         ::testing::Values(PasswordCase{u"abcdefg", false, true, tooShort},
                                           PasswordCase{u"12345678", true, false, noLetter},
                                           PasswordCase{u"1234567", false, false, tooShort},
                                           PasswordCase{u"1234567a", true, true, nullptr},
                                           // Four astral letters are eight UTF-16 units.
                                           PasswordCase{u"\U0001D400\U0001D401\U0001D402\U0001D403",
                                                        true, true, nullptr},
                                           PasswordCase{u"\u03B112345678", true, true, nullptr},
                                           PasswordCase{u"\u042F12345678", true, true, nullptr},
                                           PasswordCase{u"\u6F2212345678", true, true, nullptr},
                                           PasswordCase{
                                               u"\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301",
                                               true, false, noLetter},
                                           PasswordCase{u"!!!!????", true, false, noLetter},
                                           PasswordCase{u"", false, false, tooShort}),
                         TestNames::readable);

} // namespace
