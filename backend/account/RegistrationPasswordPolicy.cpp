/*
 * Checks a new password for a minimum length and at least one letter. The error text is derived
 * from the same requirements result that callers can read directly, so both follow one set of
 * rules.
 */
#include "backend/account/RegistrationPasswordPolicy.h"

#include <QChar>
#include <QList>

using namespace Qt::Literals::StringLiterals;

namespace LensBackend {

namespace {

// Letters of every script count; digits, punctuation and combining marks do not.
bool isLetter(char32_t scalar)
{
    switch (QChar::category(scalar)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
        return true;
    default:
        return false;
    }
}

} // namespace

RegistrationPasswordPolicy::Requirements
RegistrationPasswordPolicy::requirements(const QString &password)
{
    bool hasLetter = false;
    // Whole code points are needed here, since a letter above U+FFFF is two surrogates in a
    // QString and neither half is a letter.
    for (char32_t scalar : password.toUcs4()) {
        if (isLetter(scalar)) {
            hasLetter = true;
            break;
        }
    }
    // The length counts UTF-16 units, so a character above U+FFFF counts as two.
    return {password.size() >= minimumLength, hasLetter};
}

std::optional<QString> RegistrationPasswordPolicy::error(const QString &password)
{
    const Requirements r = requirements(password);
    // When both rules fail, only the length is reported; no value means the password passes.
    if (!r.hasMinimumLength)
        return u"Password must be at least %1 characters."_s.arg(minimumLength);
    if (!r.hasLetter)
        return u"Password must contain at least one letter."_s;
    return std::nullopt;
}

} // namespace LensBackend
