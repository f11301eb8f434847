#include "Optarium/Account/AuthForm.h"

#include <gtest/gtest.h>

#include <QAccessible>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace Optarium::Account;

namespace {

// A screen's title is a heading to a screen reader; the line under it is plain text.
TEST(ScreenTitle, TheTitleIsAHeadingAndTheSubtitleText)
{
    QAccessible::setActive(true);
    AuthTitle title(u"Sign in"_s, u"Use your account."_s);
    title.show();
    QStringList headings;
    QStringList texts;
    const std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
        if (node->role() == QAccessible::Heading)
            headings.append(node->text(QAccessible::Name));
        if (node->role() == QAccessible::StaticText)
            texts.append(node->text(QAccessible::Name));
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(&title));
    EXPECT_EQ(headings, QStringList{u"Sign in"_s});
    EXPECT_EQ(texts, QStringList{u"Use your account."_s});
    QAccessible::setActive(false);
}

} // namespace
