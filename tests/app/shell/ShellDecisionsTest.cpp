#include "Optarium/Shell/AboutWindow.h"
#include "Optarium/Shell/InfoDictionary.h"
#include "Optarium/Shell/MainWindow.h"

#include <gtest/gtest.h>

using namespace Optarium::Shell;
using namespace Qt::Literals::StringLiterals;

namespace {

struct VersionTextCase
{
    const char *name;
    QVariantMap info;
    QString text;
};

class AppVersionText : public ::testing::TestWithParam<VersionTextCase>
{};

TEST_P(AppVersionText, ShortVersionAndBuildWithDashesForMissingValues)
{
    EXPECT_EQ(appVersionText(GetParam().info), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppVersionText,
    ::testing::Values(
        VersionTextCase{"both",
                        {{u"CFBundleShortVersionString"_s, u"1.4"_s}, {u"CFBundleVersion"_s, u"27"_s}},
                        u"Version 1.4 (27)"_s},
        VersionTextCase{"no_build", {{u"CFBundleShortVersionString"_s, u"2.1"_s}},
                        u"Version 2.1 (—)"_s},
        VersionTextCase{"no_version", {{u"CFBundleVersion"_s, u"5"_s}}, u"Version — (5)"_s},
        VersionTextCase{"not_text",
                        {{u"CFBundleShortVersionString"_s, 2.0}, {u"CFBundleVersion"_s, 3}},
                        u"Version — (—)"_s},
        VersionTextCase{"no_dictionary", {}, u"Version — (—)"_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BundledInfoDictionary, CarriesTheBuildsValues)
{
    const QVariantMap info = bundledInfoDictionary();
    EXPECT_EQ(infoString(info, shortVersionKey, {}), QStringLiteral(OPTARIUM_PROJECT_VERSION));
    EXPECT_FALSE(infoString(info, buildNumberKey, {}).isEmpty());
    EXPECT_TRUE(info.contains(QString::fromLatin1(updateFeedKey)));
}

TEST(AboutHeader, NamesTheRunningSystem)
{
#if defined(Q_OS_LINUX)
    EXPECT_EQ(platformWord(), u"Linux"_s);
#endif
    EXPECT_EQ(AboutHeader::accessibleText(),
              u"Optarium for "_s + platformWord() + u", by vantrel"_s);
}

struct OpeningCase
{
    const char *name;
    QSize available;
    QMargins frame;
    QSize size;
};

class MainWindowOpening : public ::testing::TestWithParam<OpeningCase>
{};

TEST_P(MainWindowOpening, TheUsualSizeWhereItFitsElseTheScreenNeverBelowTheMinimum)
{
    EXPECT_EQ(
        MainWindow::openingSize({1320, 840}, {900, 620}, GetParam().available, GetParam().frame),
        GetParam().size);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MainWindowOpening,
    ::testing::Values(OpeningCase{"fullHd", {1920, 1050}, {}, {1320, 840}},
                      OpeningCase{"fullHdFramed", {1920, 1050}, {1, 37, 1, 1}, {1320, 840}},
                      OpeningCase{"exactFit", {1322, 878}, {1, 37, 1, 1}, {1320, 840}},
                      OpeningCase{"xvfb1280", {1280, 1024}, {}, {1280, 840}},
                      OpeningCase{"laptop1366", {1366, 740}, {}, {1320, 740}},
                      OpeningCase{"laptop1366Framed", {1366, 740}, {1, 37, 1, 1}, {1320, 702}},
                      OpeningCase{"hd1280x720", {1280, 692}, {2, 30, 2, 2}, {1276, 660}},
                      OpeningCase{"smallerThanTheMinimum", {800, 560}, {}, {900, 620}},
                      OpeningCase{"onlyTheHeightShort", {1024, 600}, {0, 30, 0, 0}, {1024, 620}},
                      OpeningCase{"noScreen", {}, {}, {900, 620}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
