/*
 * Table-driven checks of the update and appearance decisions, made without a server or a wait:
 * version order, feed parsing, address rules, portal values, theme choice and the updater's change
 * signals. Each table pairs a struct of inputs and expected result with a parameterised fixture,
 * one test body and a list of rows. The tests share no state, so they can run in any order. The
 * last two tests drive an updater by hand, calling the report methods directly where a driver
 * would normally do so.
 */
#include "Optarium/Kit/AppUpdater.h"
#include "Optarium/Platform/Appearance.h"
#include "Optarium/Platform/UpdateFeed.h"

#include "tests/backend/BackendTestSupport.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusVariant>

using namespace Optarium;
using namespace Qt::Literals::StringLiterals;

namespace {

struct VersionCase
{
    const char *candidate;
    const char *current;
    // True only for a strictly later version. Equal versions and text that cannot be read as a
    // version both expect false, so neither leads to an offer.
    bool newer;
};

class UpdateVersionCompare : public ::testing::TestWithParam<VersionCase>
{};

TEST_P(UpdateVersionCompare, OnlyALaterWholeVersionCounts)
{
    const auto &c = GetParam();
    // Both texts are decoded as UTF-8 because one row holds a dash outside ASCII.
    EXPECT_EQ(Platform::UpdateFeed::isNewer(QString::fromUtf8(c.candidate),
                                            QString::fromUtf8(c.current)),
              c.newer)
        << c.candidate << " vs " << c.current;
}

// "1.10" against "1.9.9" is settled at the second number, 10 over 9, where text order would put
// "1.10" first. "1.0" and "1.0.0" are tried both ways round and neither is newer. Spaces around a
// version are ignored, but a suffix such as "-beta" makes it unreadable, and an unreadable version
// on either side gives false.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateVersionCompare,
    ::testing::Values(VersionCase{"1.0.1", "1.0.0", true}, VersionCase{"2.4.1", "1.0.0", true},
                      VersionCase{"1.10", "1.9.9", true}, // numeric, not text order
                      VersionCase{"1.0.0", "1.0.0", false},
                      VersionCase{"1.0", "1.0.0", false}, // trailing zeros are the same
                      VersionCase{"1.0.0", "1.0", false}, VersionCase{"0.9", "1.0.0", false},
                      VersionCase{" 1.1 ", "1.0", true},
                      VersionCase{"2.0-beta", "1.0", false}, // not a release we compare
                      VersionCase{"", "1.0", false}, VersionCase{"abc", "1.0", false},
                      VersionCase{"2.0", "", false}, VersionCase{"2.0", "—", false}));

struct FeedCase
{
    const char *name;
    QByteArray body;
    // Empty when the body must be refused as a whole; a version without a usable page does not
    // give a partial entry.
    std::optional<Platform::UpdateFeedEntry> entry;
};

class UpdateFeedParse : public ::testing::TestWithParam<FeedCase>
{};

TEST_P(UpdateFeedParse, ReadsVersionAndWebDownloadPageOnly)
{
    // Comparing the optionals checks presence and content together: both empty, or both set with
    // the same version and page.
    EXPECT_EQ(Platform::UpdateFeed::parse(GetParam().body), GetParam().entry) << GetParam().name;
}

// The version must be a JSON string, so the number 2 is refused. The script row uses the raw
// string delimiter x because its text contains a closing parenthesis followed by a quote, which
// would end a plain raw string early.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateFeedParse,
    ::testing::Values(
        FeedCase{"https", R"({"version":"2.4.1","downloadURL":"https://optarium.app/get"})",
                 Platform::UpdateFeedEntry{u"2.4.1"_s, QUrl(u"https://optarium.app/get"_s)}},
        FeedCase{"http and extra fields",
                 R"({"version":"1.1","downloadURL":"http://127.0.0.1:8787/d","notes":"x"})",
                 Platform::UpdateFeedEntry{u"1.1"_s, QUrl(u"http://127.0.0.1:8787/d"_s)}},
        FeedCase{"file address", R"({"version":"2.0","downloadURL":"file:///bin/sh"})",
                 std::nullopt},
        FeedCase{"script address", R"x({"version":"2.0","downloadURL":"javascript:alert(1)"})x",
                 std::nullopt},
        FeedCase{"no host", R"({"version":"2.0","downloadURL":"https:///x"})", std::nullopt},
        FeedCase{"no address", R"({"version":"2.0"})", std::nullopt},
        FeedCase{"no version", R"({"downloadURL":"https://optarium.app/get"})", std::nullopt},
        FeedCase{"number version", R"({"version":2,"downloadURL":"https://a.b/c"})",
                 std::nullopt},
        FeedCase{"not an object", R"(["2.0"])", std::nullopt},
        FeedCase{"broken JSON", R"({"version":"2.0",)", std::nullopt},
        FeedCase{"empty", "", std::nullopt}),
    [](const auto &info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "file
        // address" becomes "file_address". Names must also stay unique within the suite.
        QString name = QString::fromUtf8(info.param.name);
        name.replace(u' ', u'_');
        return name.toStdString();
    });

// The feed and its download page follow the backend's rule: https to any host, plain http only
// to this machine. Anything else is no feed, or no usable entry, with the reason in the log.
struct AddressCase
{
    const char *name;
    const char *url;
    // One expectation for both uses of the address, as the feed and as the download page.
    bool allowed;
};

class UpdateAddress : public ::testing::TestWithParam<AddressCase>
{};

TEST_P(UpdateAddress, HttpsAnywherePlainHttpOnlyToThisMachine)
{
    const AddressCase &c = GetParam();
    const QUrl url(QString::fromUtf8(c.url));
    // A refusal carries the reason and is empty for an allowed address, hence the negation.
    EXPECT_EQ(Platform::UpdateFeed::refusal(url).has_value(), !c.allowed);

    // Capture starts before the feed is built and the body parsed, since their log lines are
    // counted below. The refusal call above falls outside the count.
    BackendTest::LogCapture log;
    QNetworkAccessManager network;
    // The network manager is declared first so that it outlives the feed holding its pointer.
    const Platform::UpdateFeed feed(&network, url, u"1.0.0"_s);
    EXPECT_EQ(feed.hasFeed(), c.allowed);

    // The same address now serves as the download page, next to a valid version, so only the
    // address can make parsing fail.
    const QByteArray body =
        QJsonDocument(QJsonObject{{u"version"_s, u"2.0"_s}, {u"downloadURL"_s, url.toString()}})
            .toJson();
    const auto entry = Platform::UpdateFeed::parse(body);
    EXPECT_EQ(entry.has_value(), c.allowed);
    if (entry) {
        EXPECT_EQ(entry->downloadPage, url);
    }

    // Refused twice, as the feed and as the download page, each with its reason.
    EXPECT_EQ(log.lines().size(), c.allowed ? 0 : 2) << log.lines().join(u'\n').toStdString();
    for (const QString &line : log.lines()) {
        EXPECT_TRUE(line.startsWith(u"app.optarium.Optarium.update W "_s)) << line.toStdString();
        // The log must carry the very reason that the refusal check returns, so a change of
        // wording in one place alone fails here.
        EXPECT_TRUE(line.contains(*Platform::UpdateFeed::refusal(url))) << line.toStdString();
    }
}

// Scheme and host are matched without regard to case. Plain http is accepted for exactly three
// hosts: the usual IPv4 loopback address, the IPv6 one and localhost. Another address in the
// loopback range, or a name that merely begins with localhost, is refused, and https still needs a
// host.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateAddress,
    ::testing::Values(
        AddressCase{"https", "https://updates.optarium.app/feed.json", true},
        AddressCase{"https_upper_case", "HTTPS://Updates.Optarium.App/feed.json", true},
        AddressCase{"https_address_and_port", "https://203.0.113.5:8443/feed.json", true},
        AddressCase{"http_127_0_0_1", "http://127.0.0.1:8787/updates/feed.json", true},
        AddressCase{"http_ipv6_loopback", "http://[::1]:8787/updates/feed.json", true},
        AddressCase{"http_localhost", "http://localhost:8787/updates/feed.json", true},
        AddressCase{"http_localhost_upper_case", "http://LOCALHOST/feed.json", true},
        AddressCase{"http_other_host", "http://updates.optarium.app/feed.json", false},
        AddressCase{"http_local_network", "http://192.168.1.10/feed.json", false},
        AddressCase{"http_other_loopback_address", "http://127.0.0.2/feed.json", false},
        AddressCase{"http_look_alike_host", "http://localhost.optarium.example/feed.json", false},
        AddressCase{"ftp", "ftp://updates.optarium.app/feed.json", false},
        AddressCase{"file", "file:///etc/passwd", false},
        AddressCase{"script", "javascript:alert(1)", false},
        AddressCase{"https_without_host", "https:///feed.json", false},
        AddressCase{"relative", "/updates/feed.json", false}),
    [](const auto &info) { return std::string(info.param.name); });

struct PortalCase
{
    const char *name;
    QVariant value;
    // Empty means the value could not be read, which is kept apart from the portal answering that
    // there is no preference.
    std::optional<Platform::DesktopColorScheme> scheme;
};

class PortalColorScheme : public ::testing::TestWithParam<PortalCase>
{};

TEST_P(PortalColorScheme, ReadsThePortalsNumbers)
{
    EXPECT_EQ(Platform::colorSchemeFromPortal(GetParam().value), GetParam().scheme)
        << GetParam().name;
}

// Puts a value inside a D-Bus variant. Nesting the call adds a layer each time, so two calls
// around 2 give a number that must be unwrapped twice.
QVariant wrapped(const QVariant &inner)
{
    return QVariant::fromValue(QDBusVariant(inner));
}

// The number may be signed or unsigned, but text is refused even though QVariant could convert "1"
// to a number. An unknown 3 gives no scheme instead of falling back to no preference.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortalColorScheme,
    ::testing::Values(
        PortalCase{"none", QVariant(0u), Platform::DesktopColorScheme::NoPreference},
        PortalCase{"dark", QVariant(1u), Platform::DesktopColorScheme::PreferDark},
        PortalCase{"light", QVariant(2u), Platform::DesktopColorScheme::PreferLight},
        PortalCase{"dark_in_a_variant", wrapped(QVariant(1u)),
                   Platform::DesktopColorScheme::PreferDark},
        PortalCase{"light_in_two_variants", wrapped(wrapped(QVariant(2u))),
                   Platform::DesktopColorScheme::PreferLight},
        PortalCase{"signed_dark", QVariant(1), Platform::DesktopColorScheme::PreferDark},
        PortalCase{"unknown_number", QVariant(3u), std::nullopt},
        PortalCase{"text", QVariant(u"1"_s), std::nullopt},
        PortalCase{"nothing", QVariant(), std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

struct ThemeCase
{
    const char *theme;
    // Empty when the desktop gave no answer at all.
    std::optional<Platform::DesktopColorScheme> desktop;
    Kit::Appearance appearance;
};

class ThemeAppearance : public ::testing::TestWithParam<ThemeCase>
{};

TEST_P(ThemeAppearance, ForcedOrFollowingTheDesktop)
{
    const auto &c = GetParam();
    EXPECT_EQ(Platform::appearanceFor(QString::fromUtf8(c.theme), c.desktop), c.appearance)
        << c.theme;
}

using Scheme = Platform::DesktopColorScheme;
// Only the exact words "light" and "dark" override the desktop. Everything else, including the
// empty text and unknown names, behaves like "system": "Dark" with a desktop preferring light
// therefore gives light. When following the desktop, both no preference and no answer end in
// light.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThemeAppearance,
    ::testing::Values(ThemeCase{"light", Scheme::PreferDark, Kit::Appearance::Light},
                      ThemeCase{"dark", Scheme::PreferLight, Kit::Appearance::Dark},
                      ThemeCase{"dark", std::nullopt, Kit::Appearance::Dark},
                      ThemeCase{"system", Scheme::PreferDark, Kit::Appearance::Dark},
                      ThemeCase{"system", Scheme::PreferLight, Kit::Appearance::Light},
                      ThemeCase{"system", Scheme::NoPreference, Kit::Appearance::Light},
                      ThemeCase{"system", std::nullopt, Kit::Appearance::Light}, // no portal
                      ThemeCase{"", Scheme::PreferDark, Kit::Appearance::Dark},
                      ThemeCase{"Dark", Scheme::PreferLight, Kit::Appearance::Light}, // exact
                      ThemeCase{"sepia", Scheme::PreferDark, Kit::Appearance::Dark}));

TEST(AppUpdater, ReportsNotifyOnlyOnRealChanges)
{
    Kit::AppUpdater updater;
    // Both spies are attached before the first report and never cleared, so the counts below are
    // running totals.
    QSignalSpy available(&updater, &Kit::AppUpdater::updateAvailableChanged);
    QSignalSpy version(&updater, &Kit::AppUpdater::availableVersionChanged);
    const Kit::UpdateItem item{u"2.4.1"_s, QUrl(u"https://optarium.app/get"_s)};

    updater.didFindValidUpdate(item);
    // Reports the same version through the other entry point; both totals must stay at 1.
    updater.willHandleShowingUpdate(false, item); // the same update again
    EXPECT_TRUE(updater.updateAvailable());
    EXPECT_EQ(updater.availableVersion(), u"2.4.1"_s);
    EXPECT_EQ(available.count(), 1);
    EXPECT_EQ(version.count(), 1);

    // An update was already available, so only the version changes: the totals go to 1 and 2.
    updater.didFindValidUpdate({u"2.5"_s, item.downloadPage});
    EXPECT_EQ(available.count(), 1);
    EXPECT_EQ(version.count(), 2);

    // Clearing the update changes both properties, giving 2 and 3. The second call below finds
    // nothing left to clear and must leave those totals alone.
    updater.didNotFindUpdate();
    EXPECT_FALSE(updater.updateAvailable());
    EXPECT_EQ(updater.availableVersion(), std::nullopt);
    updater.didNotFindUpdate();
    EXPECT_EQ(available.count(), 2);
    EXPECT_EQ(version.count(), 3);
}

TEST(AppUpdater, AnnouncesScheduledUpdatesItselfAndShortensTheMessage)
{
    Kit::AppUpdater updater;
    EXPECT_TRUE(updater.supportsGentleScheduledUpdateReminders());
    // Declining here goes with the reminder support above: the updater tells the user about
    // scheduled updates through its own state.
    EXPECT_FALSE(updater.shouldShowScheduledUpdate({u"2.0"_s, {}}, true));
    EXPECT_EQ(Kit::AppUpdater::availableMessage(u"Optarium"_s, u"2.4.1"_s),
              u"Optarium 2.4.1 is now available."_s);
    updater.checkForUpdates(); // without a driver: nothing happens, nothing breaks
    EXPECT_FALSE(updater.updateAvailable());
}

} // namespace
