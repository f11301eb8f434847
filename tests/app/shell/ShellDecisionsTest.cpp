#include "Optarium/Shell/AboutWindow.h"
#include "Optarium/Shell/InfoDictionary.h"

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
    EXPECT_EQ(AboutHeader::accessibleText(), u"Optarium for "_s + platformWord() + u", by vantrel"_s);
}

} // namespace
