/*
 * Checks the shell's small decisions: the version line, the opening size of the main window, and
 * the text and sizes of the about header. The table tests pair an input with its exact expected
 * result, and one test body compares the two for each row. The about window test works on live
 * widgets instead and watches them answer a larger application font. Because that font belongs to
 * the whole process, the tests that change it put it back through a scope guard, so their order
 * does not matter.
 */
#include "Optarium/Shell/AboutWindow.h"
#include "Optarium/Shell/InfoDictionary.h"
#include "Optarium/Shell/MainWindow.h"

#include "tests/app/support/Screenshots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScopeGuard>

using namespace Optarium::Shell;
using namespace Qt::Literals::StringLiterals;

namespace {

struct VersionTextCase
{
    // Becomes the last part of the test's name, so it must be unique within the table and hold
    // only letters, digits and underscores.
    const char *name;
    QVariantMap info;
    QString text;
};

class AppVersionText : public ::testing::TestWithParam<VersionTextCase>
{};

// Each value is judged on its own: a missing one becomes a dash and leaves the other as it is. A
// value that is not text counts as missing, so the numbers 2.0 and 3 give two dashes rather than
// "2.0 (3)".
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
    // The expected version is compiled into the test, so the dictionary and the test must be built
    // with the same project version.
    EXPECT_EQ(infoString(info, shortVersionKey, {}), QStringLiteral(OPTARIUM_PROJECT_VERSION));
    EXPECT_FALSE(infoString(info, buildNumberKey, {}).isEmpty());
    // Asks only that the key is there; an empty feed address passes too.
    EXPECT_TRUE(info.contains(QString::fromLatin1(updateFeedKey)));
}

TEST(AboutHeader, NamesTheRunningSystem)
{
#if defined(Q_OS_LINUX)
    EXPECT_EQ(platformWord(), u"Linux"_s);
#endif
    // Built from platformWord() itself, so the sentence is checked on platforms other than Linux
    // as well, where the word has no fixed expectation.
    EXPECT_EQ(AboutHeader::accessibleText(),
              u"Optarium for "_s + platformWord() + u", by vantrel"_s);
}

struct OpeningCase
{
    const char *name;
    QSize available;
    // Left, top, right and bottom: {1, 37, 1, 1} takes 2 from the width and 38 from the height.
    QMargins frame;
    QSize size;
};

class MainWindowOpening : public ::testing::TestWithParam<OpeningCase>
{};

// Width and height are worked out separately: the available length less the frame, at most the
// usual length, at least the minimum. For 1280x692 framed by {2, 30, 2, 2} that is 1276x660. For
// 1024x600 with 30 on top the height left is 570, which is raised to 620 while the width stays
// 1024. An invalid size, as with no screen, ends at the minimum.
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

struct TextSizeCase
{
    const char *name;
    QFont font;
    // Expected pixels. The title keeps 17/12 of the byline: 12 points are 16 px, and 16 * 17 / 12
    // gives 22.67.
    qreal title, byline;
};

QFont pointFont(qreal points)
{
    QFont f(u"Sans Serif"_s);
    f.setPointSizeF(points);
    return f;
}

QFont pixelFont(int pixels)
{
    // A font sized in pixels has no point size (Qt reports -1), so this row shows that the header
    // does not rely on points alone.
    QFont f(u"Sans Serif"_s);
    f.setPixelSize(pixels);
    return f;
}

class AboutTextSize : public ::testing::TestWithParam<TextSizeCase>
{};

// The offscreen screen is 96 dpi: 9 points are 12 px, the standard.
TEST_P(AboutTextSize, TitleAndBylineFollowTheApplicationFont)
{
    const QFont before = QApplication::font();
    const auto restore = qScopeGuard([&] { QApplication::setFont(before); });
    QApplication::setFont(GetParam().font);
    EXPECT_NEAR(AboutHeader::titlePixelSize(), GetParam().title, 0.01);
    EXPECT_NEAR(AboutHeader::bylinePixelSize(), GetParam().byline, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Cases, AboutTextSize,
                         ::testing::Values(TextSizeCase{"standard", pointFont(9), 17, 12},
                                           TextSizeCase{"larger", pointFont(12), 22.67, 16},
                                           TextSizeCase{"smaller", pointFont(7.5), 14.17, 10},
                                           TextSizeCase{"inPixels", pixelFont(18), 25.5, 18}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(AboutHeader, PaddingAndALargeTextSizeInTheFixedWindow)
{
    AboutHeader plain(Qt::AlignLeft);
    AboutHeader padded(Qt::AlignLeft);
    padded.setContentsMargins(0, 2, 0, 2);
    // The 2 px above and the 2 px below must both be counted, in the size hint and in the height
    // for a width alike.
    EXPECT_EQ(padded.sizeHint().height(), plain.sizeHint().height() + 4);
    EXPECT_EQ(padded.heightForWidth(300), plain.heightForWidth(300) + 4);

    AboutWindow window({});
    // Taken at the standard font, as the measure for the growth checked at the end.
    const int standardHeight = window.height();
    auto *header = window.findChild<AboutHeader *>(u"about.header"_s);
    ASSERT_NE(header, nullptr);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(header->titleWraps());

    const QFont before = QApplication::font();
    const auto restore = qScopeGuard([&] { QApplication::setFont(before); });
    QApplication::setFont(pointFont(18));
    // Lets the font change reach the widgets and the layout settle before anything is measured.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.width(), AboutWindow::fixedWidth);
    // 18 points at 96 dpi are 24 px, and 24 * 17 / 12 makes a title of 34 px.
    EXPECT_TRUE(header->titleWraps()) << "34 px no longer fits 240 on one line";
    EXPECT_GT(window.height(), standardHeight);
    // The window's width is fixed, so larger text must wrap and add height instead of widening the
    // header.
    EXPECT_LE(header->width(), AboutWindow::fixedWidth - 80);
    OptariumTest::shoot(&window, u"about-large-text"_s);
}

} // namespace
