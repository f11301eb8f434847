#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/ViewSettings.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

using namespace Optarium::Kit;
using namespace Qt::Literals::StringLiterals;

TEST(Palette, EveryNameRoundTripsAndHasDistinctLightAndDarkValues)
{
    for (int i = 0; i < colorCount; ++i) {
        const auto c = static_cast<Color>(i);
        EXPECT_EQ(colorFromName(colorName(c)), c) << colorName(c).toStdString();
        EXPECT_TRUE(colorName(c).startsWith(u"qv"_s));
    }
    EXPECT_NE(color(Color::Bg, false, 1.0), color(Color::Bg, true, 1.0));
    EXPECT_EQ(colorFromName(u"qvbg"_s), std::nullopt);
}

TEST(Palette, SpecLabelColorIsExactText)
{
    EXPECT_EQ(specLabelColor(u"Close focus"_s), Color::SpecCF);
    EXPECT_EQ(specLabelColor(u"Front diameter"_s), Color::SpecFront);
    EXPECT_EQ(specLabelColor(u"Weight"_s), Color::SpecWeight);
    EXPECT_EQ(specLabelColor(u"Length"_s), Color::SpecLength);
    EXPECT_EQ(specLabelColor(u"close focus"_s), std::nullopt);
    EXPECT_EQ(specLabelColor(u"Weight "_s), std::nullopt);
    EXPECT_EQ(specLabelColor(u"Mount"_s), std::nullopt);
}

TEST(ViewSettings, ReadsTextFromAnEarlierRunAndSignalsOnlyRealChanges)
{
    QTemporaryDir dir;
    auto defaults = std::make_shared<LensCore::SettingsUserDefaults>(dir.filePath(u"s.ini"_s));
    defaults->setValue(u"detailWidth"_s, u"512.5"_s);
    defaults->setValue(u"sidebarPinned"_s, u"false"_s);
    defaults->setValue(u"bad"_s, u"nan"_s);
    ViewSettings settings(defaults);
    EXPECT_DOUBLE_EQ(settings.number(u"detailWidth"_s, 400), 512.5);
    EXPECT_DOUBLE_EQ(settings.number(u"bad"_s, 400), 400);
    EXPECT_DOUBLE_EQ(settings.number(u"missing"_s, 400), 400);
    EXPECT_FALSE(settings.boolean(u"sidebarPinned"_s, true));
    EXPECT_EQ(settings.string(u"theme"_s, u"system"_s), u"system"_s);

    QSignalSpy spy(&settings, &ViewSettings::changed);
    settings.setValue(u"detailWidth"_s, 512.5);
    EXPECT_EQ(spy.count(), 0);
    settings.setValue(u"theme"_s, u"dark"_s);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), u"theme"_s);
}
