/*
 * Checks the lookup of colours by name and by label, the legibility of the widget palette, and how
 * view settings read and compare stored values. The contrast suite builds the palette for an
 * appearance, takes a text and a background role from it, and feeds both through the luminance and
 * contrast helpers. The settings test works on a file in a temporary directory, so it touches no
 * real preferences.
 */
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/Theme.h"
#include "Optarium/Kit/ViewSettings.h"

#include <gtest/gtest.h>

#include <QPalette>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

using namespace Optarium::Kit;
using namespace Qt::Literals::StringLiterals;

TEST(Palette, EveryNameRoundTripsAndHasDistinctLightAndDarkValues)
{
    // Walks the enum by number, which relies on its values running from 0 to colorCount - 1
    // without gaps.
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
    // Another case, a trailing space or a label without a colour gives an empty result, not a
    // default colour.
    EXPECT_EQ(specLabelColor(u"close focus"_s), std::nullopt);
    EXPECT_EQ(specLabelColor(u"Weight "_s), std::nullopt);
    EXPECT_EQ(specLabelColor(u"Mount"_s), std::nullopt);
}

namespace {

// WCAG 2 relative luminance and contrast ratio of two opaque colours.
double luminance(const QColor &c)
{
    // Undoes the sRGB encoding of one channel: a straight line near black, a power curve above it.
    // Luminance has to be summed from linear light.
    auto linear = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so white has luminance 1 and black 0.
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter and the ratio
    // is at least 1. White on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct TextPair
{
    const char *name;
    QPalette::ColorRole text;
    QPalette::ColorRole background;
};

void PrintTo(const TextPair &pair, std::ostream *os)
{
    *os << pair.name;
}

class PaletteContrast : public testing::TestWithParam<std::tuple<TextPair, Appearance>>
{};

// Body text on the palette's backgrounds reads at the 4.5:1 of ordinary text in both
// appearances; selected text and hovered menu items too.
TEST_P(PaletteContrast, TextReadsOnItsBackground)
{
    const auto &[pair, appearance] = GetParam();
    const QPalette palette = makePalette(appearance);
    // Both roles are read from the Active group, so the colours of inactive or disabled widgets
    // are not judged here.
    const QColor text = palette.color(QPalette::Active, pair.text);
    const QColor background = palette.color(QPalette::Active, pair.background);
    EXPECT_GE(contrast(text, background), 4.5)
        << text.name().toStdString() << " on " << background.name().toStdString();
}

// Eight pairs crossed with two appearances make sixteen tests; a new pair is thereby checked in
// light and dark.
INSTANTIATE_TEST_SUITE_P(
    Palette, PaletteContrast,
    testing::Combine(
        testing::Values(TextPair{"Highlighted", QPalette::HighlightedText, QPalette::Highlight},
                        TextPair{"Window", QPalette::WindowText, QPalette::Window},
                        TextPair{"Base", QPalette::Text, QPalette::Base},
                        TextPair{"AlternateBase", QPalette::Text, QPalette::AlternateBase},
                        TextPair{"Button", QPalette::ButtonText, QPalette::Button},
                        TextPair{"ToolTip", QPalette::ToolTipText, QPalette::ToolTipBase},
                        TextPair{"LinkOnBase", QPalette::Link, QPalette::Base},
                        TextPair{"LinkOnWindow", QPalette::Link, QPalette::Window}),
        testing::Values(Appearance::Light, Appearance::Dark)),
    [](const testing::TestParamInfo<PaletteContrast::ParamType> &info) {
        // The appearance is appended to keep the names unique, as in LinkOnBaseDark.
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == Appearance::Dark ? "Dark" : "Light");
    });

} // namespace

TEST(ViewSettings, ReadsTextFromAnEarlierRunAndSignalsOnlyRealChanges)
{
    QTemporaryDir dir;
    auto defaults = std::make_shared<LensCore::SettingsUserDefaults>(dir.filePath(u"s.ini"_s));
    // The values go in as text because that is how an ini file hands them back after a restart.
    defaults->setValue(u"detailWidth"_s, u"512.5"_s);
    defaults->setValue(u"sidebarPinned"_s, u"false"_s);
    // Qt parses "nan" as a number, so a successful conversion alone is not enough to accept a
    // value.
    defaults->setValue(u"bad"_s, u"nan"_s);
    ViewSettings settings(defaults);
    EXPECT_DOUBLE_EQ(settings.number(u"detailWidth"_s, 400), 512.5);
    EXPECT_DOUBLE_EQ(settings.number(u"bad"_s, 400), 400);
    EXPECT_DOUBLE_EQ(settings.number(u"missing"_s, 400), 400);
    // The fallback is true, so this passes only if the text "false" was really understood.
    EXPECT_FALSE(settings.boolean(u"sidebarPinned"_s, true));
    EXPECT_EQ(settings.string(u"theme"_s, u"system"_s), u"system"_s);

    QSignalSpy spy(&settings, &ViewSettings::changed);
    // The number equals the stored text "512.5" once that is read as a number, so nothing changed
    // and no signal may go out.
    settings.setValue(u"detailWidth"_s, 512.5);
    EXPECT_EQ(spy.count(), 0);
    settings.setValue(u"theme"_s, u"dark"_s);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), u"theme"_s);
}
