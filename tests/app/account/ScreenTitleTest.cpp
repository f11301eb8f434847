#include "Optarium/Account/AuthForm.h"
#include "Optarium/Account/DeleteAccountSheet.h"

#include <gtest/gtest.h>

#include <QAccessible>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace Optarium::Account;

namespace {

// The names of the nodes with `role` in `widget`'s accessibility tree, in reading order.
QStringList namesWithRole(QWidget *widget, QAccessible::Role role)
{
    QStringList names;
    const std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
        if (node->role() == role)
            names.append(node->text(QAccessible::Name));
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(widget));
    return names;
}

// A screen's title is a heading to a screen reader; the line under it is plain text.
TEST(ScreenTitle, TheTitleIsAHeadingAndTheSubtitleText)
{
    QAccessible::setActive(true);
    AuthTitle title(u"Sign in"_s, u"Use your account."_s);
    title.show();
    EXPECT_EQ(namesWithRole(&title, QAccessible::Heading), QStringList{u"Sign in"_s});
    EXPECT_EQ(namesWithRole(&title, QAccessible::StaticText), QStringList{u"Use your account."_s});
    QAccessible::setActive(false);
}

// The delete-account sheet's title is its one heading.
TEST(ScreenTitle, TheDeleteSheetsTitleIsAHeading)
{
    DeleteAccountSheet sheet(nullptr);
    sheet.show();
    EXPECT_EQ(namesWithRole(&sheet, QAccessible::Heading),
              QStringList{u"Delete your vantrel account?"_s});
}

} // namespace
