/*
 * Checks the text and size rules that the toolbar, its facet menus and the focal range panel
 * expose as static functions, so no widget is created here. Four parameterized suites share one
 * pattern: a case struct carries a name, the inputs and the expected result, one test body calls
 * the function under test, and a table supplies the cases. Plain tests cover the option lists, the
 * aperture wording, the identity strings and the panel heights. The calls share no mutable state,
 * so the tests can run in any order.
 */
#include "Optarium/Browser/Toolbar/FacetMenu.h"
#include "Optarium/Browser/Toolbar/FocalRangePanel.h"
#include "Optarium/Browser/Toolbar/WindowToolbar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;
using namespace Optarium;
using Keys = CatalogStore::KeySet;

namespace {

// E and EF have labels that differ from their keys, so a case can tell whether a chip shows the
// label or the key. PL reads the same either way and would not show the difference.
const FacetOptions mounts{{u"E"_s, u"Sony E"_s}, {u"PL"_s, u"PL"_s}, {u"EF"_s, u"Canon EF"_s}};

// The name serves twice: as the suffix of the generated test name and as the text printed on
// failure. GoogleTest accepts letters, digits and underscores there and needs each name to be
// unique within its suite, so a new row must keep to that.
struct ChipCase
{
    const char *name;
    Keys selected;
    QString expected;
};

// GoogleTest finds this overload through the namespace of the argument. Without it a failing case
// would be printed as the raw bytes of the struct.
void PrintTo(const ChipCase &c, std::ostream *os)
{
    *os << c.name;
}

class FacetChipText : public ::testing::TestWithParam<ChipCase>
{};

TEST_P(FacetChipText, SumsUpTheChosenKeys)
{
    // One known key gives its label, one unknown key falls back to the title, and from two keys on
    // the title is followed by the count. The count takes in unknown keys as well: E and PV give 2
    // although PV is no option.
    EXPECT_EQ(FacetMenu::chipText(u"Mount"_s, mounts, GetParam().selected), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    FacetMenu, FacetChipText,
    ::testing::Values(ChipCase{"None", {}, u"Mount"_s},
                      ChipCase{"OneShowsItsLabel", {u"EF"_s}, u"Canon EF"_s},
                      // A key no longer among the options (a mount gone from the catalog).
                      ChipCase{"OneUnknownShowsTheTitle", {u"PV"_s}, u"Mount"_s},
                      ChipCase{"TwoShowTheCount", {u"E"_s, u"PV"_s}, u"Mount · 2"_s},
                      ChipCase{"Three", {u"E"_s, u"PL"_s, u"EF"_s}, u"Mount · 3"_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ToolbarOptions, SqueezeMountCoverageAndTypeLabels)
{
    // A factor of 1 means no squeeze at all and so reads None instead of 1×; the other keys get
    // the multiplication sign appended. The keys stay the plain strings that the store filters by.
    EXPECT_EQ(WindowToolbar::squeezeOptions({u"1"_s, u"1.33"_s, u"2"_s}),
              (FacetOptions{{u"1"_s, u"None"_s}, {u"1.33"_s, u"1.33×"_s}, {u"2"_s, u"2×"_s}}));
    // The store's order stands; a group without a label is listed under its own key, and an
    // ampersand in outside text stays a plain character.
    EXPECT_EQ(WindowToolbar::mountOptions({u"PL"_s, u"E"_s, u"PV70"_s, u"A&B"_s}),
              (FacetOptions{{u"PL"_s, u"PL"_s},
                            {u"E"_s, u"Sony E"_s},
                            {u"PV70"_s, u"Panavision 70"_s},
                            {u"A&B"_s, u"A&B"_s}}));
    EXPECT_EQ(WindowToolbar::coverageOptions(), (FacetOptions{{u"S16"_s, u"Super 16"_s},
                                                              {u"S35"_s, u"Super 35"_s},
                                                              {u"FF"_s, u"Full Frame"_s},
                                                              {u"LF"_s, u"LF / VV"_s},
                                                              {u"65"_s, u"65 mm"_s}}));
    EXPECT_EQ(WindowToolbar::typeOptions(),
              (FacetOptions{{u"prime"_s, u"Prime"_s}, {u"zoom"_s, u"Zoom"_s}}));
    // Qt reads a single ampersand in an action's text as the mark of a mnemonic and hides it.
    // Doubling it makes the menu show one plain ampersand.
    EXPECT_EQ(WindowToolbar::actionText(u"Fish & Chips"_s), u"Fish && Chips"_s);
}

TEST(ToolbarOptions, ApertureTexts)
{
    EXPECT_EQ(WindowToolbar::apertureChipText(std::nullopt), u"Aperture"_s);
    // The number is cut to at most two decimals and loses its trailing zeros: 1.0 reads 1 and
    // 1.456 rounds to 1.46.
    EXPECT_EQ(WindowToolbar::apertureChipText(2.8), u"≤ T2.8"_s);
    EXPECT_EQ(WindowToolbar::apertureChipText(1.0), u"≤ T1"_s);
    EXPECT_EQ(WindowToolbar::apertureChipText(1.456), u"≤ T1.46"_s);
    QStringList rows;
    for (double v : WindowToolbar::apertureChoices)
        rows << WindowToolbar::apertureOptionText(v);
    // The list fixes the values of apertureChoices and their order as well as the wording, so
    // adding a stop to the toolbar means adding a row here.
    EXPECT_EQ(rows, (QStringList{u"1 or faster"_s, u"1.4 or faster"_s, u"1.5 or faster"_s,
                                 u"2 or faster"_s, u"2.2 or faster"_s, u"2.8 or faster"_s,
                                 u"4 or faster"_s}));
}

struct FocalCase
{
    const char *name;
    // An empty optional means no limit on that side, which is different from a limit of 0.
    std::optional<double> min, max;
    QString expected;
};

void PrintTo(const FocalCase &c, std::ostream *os)
{
    *os << c.name;
}

class FocalChipText : public ::testing::TestWithParam<FocalCase>
{};

TEST_P(FocalChipText, ReadsTheLimits)
{
    const auto &c = GetParam();
    // Limits are rounded to two decimals for display only, so 100.001 reads 100. A minimum above
    // the maximum is shown as it stands: 70 and 24 give 70–24mm, with no swap.
    EXPECT_EQ(WindowToolbar::focalChipText(c.min, c.max), c.expected);
}

INSTANTIATE_TEST_SUITE_P(WindowToolbar, FocalChipText,
                         ::testing::Values(FocalCase{"None", {}, {}, u"Focal"_s},
                                           FocalCase{"Both", 24, 70, u"24–70mm"_s},
                                           FocalCase{"MinOnly", 35, {}, u"≥ 35mm"_s},
                                           FocalCase{"MaxOnly", {}, 0.5, u"≤ 0.5mm"_s},
                                           FocalCase{"TwoDecimals", 12.345, 100.001,
                                                     u"12.35–100mm"_s},
                                           FocalCase{"Reversed", 70, 24, u"70–24mm"_s}),
                         [](const auto &info) { return std::string(info.param.name); });

struct ParseCase
{
    const char *name;
    QString text;
    std::optional<double> expected;
};

void PrintTo(const ParseCase &c, std::ostream *os)
{
    *os << c.name;
}

class FocalParse : public ::testing::TestWithParam<ParseCase>
{};

TEST_P(FocalParse, ANumberOfMillimetresIsALimit)
{
    const ParseCase &c = GetParam();
    // A comma counts as the decimal point, so 24,5 is 24.5, and one trailing mm in either case is
    // dropped along with surrounding spaces. Negative numbers and zero pass. Infinite, NaN and
    // overflowing values such as 1e999 must give no limit, since a comparison with NaN is false
    // for every lens.
    EXPECT_EQ(FocalRangePanel::parseFocalText(c.text), c.expected);
    // What is not a limit is shown as not applied, unless there is nothing to apply.
    EXPECT_EQ(FocalRangePanel::isApplied(c.text), c.expected || c.text.trimmed().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    FocalRangePanel, FocalParse,
    ::testing::Values(
        ParseCase{"Whole", u"35"_s, 35.0}, ParseCase{"Decimal", u"12.5"_s, 12.5},
        ParseCase{"CommaDecimal", u"24,5"_s, 24.5}, ParseCase{"Negative", u"-5"_s, -5.0},
        ParseCase{"Zero", u"0"_s, 0.0}, ParseCase{"Exponent", u"1e2"_s, 100.0},
        ParseCase{"Empty", u""_s, std::nullopt}, ParseCase{"OnlySpaces", u"  "_s, std::nullopt},
        ParseCase{"Unit", u"85mm"_s, 85.0}, ParseCase{"UnitUpper", u"85MM"_s, 85.0},
        ParseCase{"UnitMixed", u"85Mm"_s, 85.0}, ParseCase{"SpacedUnit", u"85 mm"_s, 85.0},
        ParseCase{"UnitAndSpaces", u" 24,5  mm "_s, 24.5},
        ParseCase{"TrailingSpace", u"85 "_s, 85.0}, ParseCase{"LeadingSpace", u" 24"_s, 24.0},
        ParseCase{"Tab", u"24\t"_s, 24.0}, ParseCase{"NoBreakSpace", u"24\u00a0mm"_s, 24.0},
        ParseCase{"UnitAlone", u"mm"_s, std::nullopt},
        ParseCase{"UnitTwice", u"85mmmm"_s, std::nullopt},
        ParseCase{"UnitFirst", u"mm85"_s, std::nullopt},
        ParseCase{"OtherUnit", u"85cm"_s, std::nullopt},
        ParseCase{"InnerSpace", u"2 4"_s, std::nullopt},
        ParseCase{"Grouped", u"1,000.5"_s, std::nullopt}, ParseCase{"NaN", u"nan"_s, std::nullopt},
        ParseCase{"NaNmm", u"nan mm"_s, std::nullopt}, ParseCase{"Inf", u"inf"_s, std::nullopt},
        ParseCase{"Infinity", u"-Infinity"_s, std::nullopt},
        ParseCase{"TooLarge", u"1e999"_s, std::nullopt},
        ParseCase{"Letters", u"abc"_s, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

struct GeometryCase
{
    const char *name;
    int width;
    bool pinned;
    bool update;
    int buttonsTerm;
    WindowToolbar::Geometry expected; // spacer, row x, row width
};

void PrintTo(const GeometryCase &c, std::ostream *os)
{
    *os << c.name;
}

class ToolbarGeometry : public ::testing::TestWithParam<GeometryCase>
{};

TEST_P(ToolbarGeometry, SpacerAndChipRow)
{
    const auto &c = GetParam();
    // The 236 is the sidebar width. For width 1000, pinned, term 13 and no update, the row starts
    // at 236 + 13 = 249 and leaves 98 at the right, so it is 1000 - 249 - 98 = 653 wide. The
    // spacer is 249 less the term, 40 for the pin button and a gap of 8, which is 188; an update
    // button takes 40 more. At width 600 the sum would give 253, and the floor of 260 applies.
    EXPECT_EQ(WindowToolbar::toolbarGeometry(c.width, 236, c.pinned, c.update, c.buttonsTerm),
              c.expected);
}

// Here the window buttons live in the title bar, so the term is 13 in and out of full screen;
// where they share the toolbar it is 100 outside full screen. Pinned, the chip row always
// starts at 236 + 13 = 249, in line with the results column.
INSTANTIATE_TEST_SUITE_P(
    WindowToolbar, ToolbarGeometry,
    ::testing::Values(GeometryCase{"Here1320", 1320, true, false, 13, {188, 249, 973}},
                      GeometryCase{"Here1000", 1000, true, false, 13, {188, 249, 653}},
                      GeometryCase{"Here900", 900, true, false, 13, {188, 249, 553}},
                      GeometryCase{"HereUpdate", 1000, true, true, 13, {148, 249, 653}},
                      GeometryCase{"HereNarrowFloor", 600, true, false, 13, {188, 249, 260}},
                      GeometryCase{"HereUnpinned", 1000, false, false, 13, {0, 53, 849}},
                      GeometryCase{"HereUnpinnedUpdate", 1000, false, true, 13, {0, 93, 809}},
                      GeometryCase{"Windowed1000", 1000, true, false, 100, {101, 249, 653}},
                      GeometryCase{"WindowedUpdate", 1000, true, true, 100, {61, 249, 653}},
                      GeometryCase{"WindowedUnpinned", 1000, false, false, 100, {0, 140, 762}},
                      GeometryCase{"Windowed600", 600, true, false, 100, {101, 249, 260}},
                      // No room left for a spacer: it is 0 and the row follows the buttons.
                      GeometryCase{"SpacerGone", 1000, true, true, 200, {0, 280, 622}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WindowToolbar, WindowButtonsTermAndIdentities)
{
    EXPECT_EQ(WindowToolbar::windowButtonsTerm(true), 13);
#ifdef Q_OS_MACOS
    EXPECT_EQ(WindowToolbar::windowButtonsTerm(false), 100);
#else
    EXPECT_EQ(WindowToolbar::windowButtonsTerm(false), 13);
#endif
    // The strings join the arguments in order, so a change in one flag or in the trailing number
    // yields a different identity.
    EXPECT_EQ(WindowToolbar::spacerIdentity(true, false, false), u"spacer-true-false-false"_s);
    EXPECT_EQ(WindowToolbar::chipRowIdentity(true, false, false, 2), u"row-true-false-false-2"_s);
    EXPECT_EQ(WindowToolbar::chipRowIdentity(false, true, true, 0), u"row-false-true-true-0"_s);
    // 780 is 900 less 120. The same subtraction would leave 80 of 200, so the second expectation
    // holds a lower bound of 160.
    EXPECT_EQ(WindowToolbar::facetPanelHeight(900), 780);
    EXPECT_EQ(WindowToolbar::facetPanelHeight(200), 160);
    // Each row takes its height plus 1, less 1 after the last, plus 12 around the list: two rows
    // of 26 make 65. Forty rows would need 1091 and are held to 300, and an empty list still gives
    // 0 - 1 + 12 = 11.
    EXPECT_EQ(FacetPanel::listHeight(2, 26, 780), 2 * 27 - 1 + 12);
    EXPECT_EQ(FacetPanel::listHeight(40, 26, 300), 300) << "scrolls inside the limit";
    EXPECT_EQ(FacetPanel::listHeight(0, 26, 300), 11);
}

} // namespace
