/*
 * Checks the text helpers behind the account screens: trimming a typed email, writing a date
 * without its weekday, wording the sign-out banner, adding break points to an address and escaping
 * button text. Most groups are tables: a struct pairs an input with its expected output, a TEST_P
 * body compares the two, and the INSTANTIATE block after it supplies the rows, so a new case is
 * usually just a new row. Dates are built at local noon and locales are passed in explicitly,
 * which keeps the results independent of the machine's settings.
 */
#include "Optarium/Account/AccountText.h"
#include "Optarium/Account/WelcomeView.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QTextBoundaryFinder>
#include <QTimeZone>

using namespace Optarium::Account;
using namespace Qt::Literals::StringLiterals;
using LensBackend::SignedOutReason;

namespace {

// A row whose two strings are equal states that nothing may be removed.
struct TrimCase
{
    QString typed;
    QString used;
};

class TrimmedEmail : public ::testing::TestWithParam<TrimCase>
{};

// Trimming stops at the first other character from each end, so a separator inside the address
// survives, and a string made only of separators comes out empty.
TEST_P(TrimmedEmail, RemovesEverySpaceSeparatorAndTabAtTheEnds)
{
    EXPECT_EQ(trimmedEmail(GetParam().typed), GetParam().used);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrimmedEmail,
    ::testing::Values(TrimCase{u"  ann@example.com  "_s, u"ann@example.com"_s},
                      TrimCase{u"\tann@example.com\t "_s, u"ann@example.com"_s},
                      TrimCase{u"   "_s, u""_s}, TrimCase{u""_s, u""_s},
                      TrimCase{u"ann @example.com"_s, u"ann @example.com"_s},
                      // Line breaks are not blanks here: the backend refuses such an address.
                      TrimCase{u"\nann@example.com\n"_s, u"\nann@example.com\n"_s},
                      TrimCase{u"\r\nann@example.com"_s, u"\r\nann@example.com"_s},
                      // Pasted separators: no-break, ideographic, ogham, en quad to hair,
                      // narrow no-break, medium mathematical.
                      TrimCase{u" \u00A0ann@example.com\u00A0"_s, u"ann@example.com"_s},
                      TrimCase{u"\u3000ann@example.com\u3000"_s, u"ann@example.com"_s},
                      TrimCase{u"\u1680\u2000\u2001\u2002\u2003\u2004\u2005ann@example.com"_s,
                               u"ann@example.com"_s},
                      TrimCase{u"ann@example.com\u2006\u2007\u2008\u2009\u200A\u202F\u205F"_s,
                               u"ann@example.com"_s},
                      TrimCase{u"\u00A0\t\u3000"_s, u""_s},
                      TrimCase{u"ann\u00A0@example.com"_s, u"ann\u00A0@example.com"_s},
                      // Not space separators: zero-width space and the byte-order mark.
                      TrimCase{u"\u200Bann@example.com\uFEFF"_s,
                               u"\u200Bann@example.com\uFEFF"_s}));

struct DateCase
{
    // Locale names are plain ASCII, so a char pointer read as Latin-1 is enough; the expected text
    // needs a QString for characters such as 年.
    const char *locale;
    QString shown;
};

class LongDate : public ::testing::TestWithParam<DateCase>
{};

TEST_P(LongDate, IsTheLocalesLongDateWithoutTheWeekday)
{
    // Noon local time: the day is the same in every time zone the machine may have.
    const QDateTime moment(QDate(2026, 12, 15), QTime(12, 0), Qt::LocalTime);
    EXPECT_EQ(longDateWithoutWeekday(moment, QLocale(QString::fromLatin1(GetParam().locale))),
              GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Locales, LongDate,
                         ::testing::Values(DateCase{"en_US", u"December 15, 2026"_s},
                                           DateCase{"en_GB", u"15 December 2026"_s},
                                           DateCase{"de_DE", u"15. Dezember 2026"_s},
                                           DateCase{"fr_FR", u"15 décembre 2026"_s},
                                           DateCase{"es_ES", u"15 de diciembre de 2026"_s},
                                           DateCase{"ja_JP", u"2026年12月15日"_s}));

// This plain TEST can share its name with the fixture above because the parameterized suite is
// registered under its prefix, as Locales/LongDate.
TEST(LongDate, NoLocaleKeepsAWeekdayToken)
{
    // Three wildcards ask for each locale Qt has data for, so a locale whose pattern places the
    // weekday in an unusual spot is covered without a row of its own.
    for (const QLocale &locale : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript,
                                                          QLocale::AnyTerritory)) {
        const QString format = longDateFormatWithoutWeekday(locale);
        // "ddd" is also part of "dddd", so one search finds both the short and the full weekday
        // name, while the day-of-month tokens "d" and "dd" pass.
        EXPECT_FALSE(format.contains(u"ddd"_s)) << locale.name().toStdString() << ": "
                                                << format.toStdString();
        // Guards against cutting too much: an empty pattern would pass the weekday check, but it
        // has no year. Both "yy" and "yyyy" match.
        EXPECT_TRUE(format.contains(u"yy"_s)) << locale.name().toStdString();
    }
}

struct ReasonCase
{
    std::optional<SignedOutReason> reason;
    // Empty means no banner at all, which is different from a banner with empty text. A missing
    // reason and a plain sign-out both expect it.
    std::optional<QString> banner;
};

class ReasonText : public ::testing::TestWithParam<ReasonCase>
{};

TEST_P(ReasonText, InUSEnglish)
{
    EXPECT_EQ(WelcomeView::reasonText(GetParam().reason, QLocale(u"en_US"_s)), GetParam().banner);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, ReasonText,
    ::testing::Values(
        ReasonCase{std::nullopt, std::nullopt},
        ReasonCase{SignedOutReason::signedOut(), std::nullopt},
        ReasonCase{SignedOutReason::sessionExpired(),
                   u"Your session ended. Please sign in again."_s},
        ReasonCase{SignedOutReason::providerAccountDeleted(), u"The new account was deleted."_s},
        // The server's text stands as it came, markup and all.
        ReasonCase{SignedOutReason::accountBlocked(u"<b>x</b> & y"_s), u"<b>x</b> & y"_s},
        ReasonCase{SignedOutReason::deletionScheduled(
                       QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::LocalTime)),
                   u"Your account is scheduled for deletion on December 15, 2026. Until then "
                   "you can still sign in, and you can cancel the deletion from Privacy & Data "
                   "in the vantrel web app."_s}));

TEST(ReasonText, DeletionDateFollowsTheLocale)
{
    const auto reason = SignedOutReason::deletionScheduled(
        QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::LocalTime));
    // The expected piece joins the English "on" to a German date: only the date follows the
    // locale, while the sentence around it stays English.
    EXPECT_TRUE(WelcomeView::reasonText(reason, QLocale(u"de_DE"_s))
                    ->contains(u" on 15. Dezember 2026. "_s));
}

struct AddressCase
{
    QString address;
    QString shown; // "|" marks a break point; a zero-width space typed in the address stays
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter, so a
// failing row is named by its address. It has to stay in the same namespace as AddressCase.
void PrintTo(const AddressCase &c, std::ostream *out)
{
    *out << c.address.toStdString();
}

class BreakableAddress : public ::testing::TestWithParam<AddressCase>
{};

TEST_P(BreakableAddress, BreaksAfterAtAndDotsAndInLongRunsBetweenCharactersOnly)
{
    const QString &address = GetParam().address;
    const QString shown = breakableAddress(address);
    // The bar stands in for the invisible U+200B so that the table can be read. A row therefore
    // cannot use a literal bar in its address.
    EXPECT_EQ(shown, QString(GetParam().shown).replace(u'|', QChar(0x200B)));
    // The address goes through the same stripping as the label, so the comparison holds even if
    // the helper also takes out zero-width spaces that were typed.
    EXPECT_EQ(withoutAddressBreaks(shown), withoutAddressBreaks(address));
    // No break point added inside a user-perceived character: whatever the label adds ends
    // where a character of the address ends.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, address);
    // Number of UTF-16 units of the address matched so far, which is also the index of the next
    // unit expected.
    qsizetype typed = 0;
    // Walks the label beside the address and treats a unit that differs from the next expected one
    // as added. For "x.io" shown as "x.|io", "x" and "." bring typed to 2, the break does not
    // match "i", so position 2 must be a character boundary, and "io" then brings typed to 4.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // The size test comes first because at() must not be called past the end once the whole
        // address is matched. A zero-width space that was typed matches itself here and counts as
        // address text.
        if (typed < address.size() && shown.at(i) == address.at(typed)) {
            ++typed;
            continue;
        }
        graphemes.setPosition(typed);
        EXPECT_TRUE(graphemes.isAtBoundary()) << "break point before typed index " << typed;
    }
    // A lost or changed character never matches, which leaves typed short of the full length.
    EXPECT_EQ(typed, address.size());
}

// Breaks follow "@" and dots but not a dot that ends the address, as "c." shows. A run of exactly
// 20 characters stays whole; the 21st causes the break. Characters are counted as the user sees
// them: in the row of 21 accented letters the break comes after 20 letters, which is 40 UTF-16
// units.
INSTANTIATE_TEST_SUITE_P(
    Addresses, BreakableAddress,
    ::testing::Values(
        AddressCase{u"ann@example.com"_s, u"ann@|example.|com"_s}, AddressCase{u""_s, u""_s},
        AddressCase{u"a.b.@c."_s, u"a.|b.|@|c."_s},
        // A run longer than a line of the column breaks every 20 characters.
        AddressCase{u"abcdefghijklmnopqrstuvwxyz0123456789abcdefghij@x.io"_s,
                    u"abcdefghijklmnopqrst|uvwxyz0123456789abcd|efghij@|x.|io"_s},
        AddressCase{u"abcdefghijklmnopqrst"_s, u"abcdefghijklmnopqrst"_s},
        // Never inside a surrogate pair.
        AddressCase{u"abcdefghijklmnopqrs\U0001F600z@x"_s, u"abcdefghijklmnopqrs\U0001F600|z@|x"_s},
        // A combining accent stays with its letter; a run counts characters.
        AddressCase{u"clotildeannemarielie\u0301lodie@x.fr"_s,
                    u"clotildeannemarielie\u0301|lodie@|x.|fr"_s},
        AddressCase{u"ann.\u0301b@\u0301x"_s, u"ann.\u0301|b@\u0301|x"_s},
        AddressCase{QString(u"e\u0301"_s).repeated(21) + u"@x"_s,
                    QString(u"e\u0301"_s).repeated(20) + u"|e\u0301@|x"_s},
        // A family emoji (joined by zero-width joiners) is one character.
        AddressCase{u"abcdefghijklmnopqrs\U0001F468\u200D\U0001F469\u200D"
                    u"\U0001F467z@x"_s,
                    u"abcdefghijklmnopqrs\U0001F468\u200D\U0001F469\u200D"
                    u"\U0001F467|z@|x"_s},
        // A zero-width space typed in the address stays, also at its end.
        AddressCase{u"ann\u200Bmarie@x.io\u200B"_s, u"ann\u200Bmarie@|x.|io\u200B"_s}));

// Qt reads a single ampersand in button text as a mnemonic mark and draws a doubled one as "&".
// Each is doubled separately, so two become four.
TEST(ButtonText, DoublesEveryAmpersand)
{
    EXPECT_EQ(buttonText(u"Privacy & Data"_s), u"Privacy && Data"_s);
    EXPECT_EQ(buttonText(u"&&"_s), u"&&&&"_s);
    EXPECT_EQ(buttonText(u"Sign in"_s), u"Sign in"_s);
}

} // namespace
