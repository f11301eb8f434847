#include "Optarium/Kit/Announcement.h"
#include "tests/app/support/Notifications.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using Optarium::Kit::announce;

namespace {

// A window with a button in its content, the subject of what it announces, under a reader's
// bridge.
class Announcing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(recording.recording()) << "no accessibility bridge";
        ASSERT_NO_FATAL_FAILURE(show(window.get()));
        recording.clear();
    }

    static void show(QWidget *w)
    {
        w->show();
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    }

    bool nothingShowing() const
    {
        return QTest::qWaitFor([&] { return showingNotifications(window.get()).isEmpty(); }, 30000);
    }

    AccessibleEventRecording recording;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QWidget *content = new QWidget(window.get());
    QPushButton *subject = new QPushButton(u"Subject"_s, content);
};

// Said once as it appears, and gone a moment later, nameless; the same message again is
// said again, and a new one while the last still shows replaces it.
TEST_F(Announcing, OnceThenGoneAndAgainEachTime)
{
    announce(subject, u"Saved"_s);
    EXPECT_EQ(showingNotifications(window.get()), QStringList{u"Saved"_s});
    ASSERT_TRUE(nothingShowing()) << "the message stays for good";
    EXPECT_EQ(notificationsSaid(recording.heard()), QStringList{u"Saved"_s});

    announce(subject, u"Saved"_s);
    announce(subject, u"Details of A"_s);
    EXPECT_EQ(showingNotifications(window.get()), QStringList{u"Details of A"_s});
    EXPECT_EQ(notificationsSaid(recording.heard()),
              (QStringList{u"Saved"_s, u"Saved"_s, u"Details of A"_s}));
    ASSERT_TRUE(nothingShowing());
    QAccessibleInterface *node =
        QAccessible::queryAccessibleInterface(window->findChild<QWidget *>(u"kit.announcement"_s));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(QAccessible::Name), QString()) << "its last message kept";
}

// What a message tells of goes, or its window hides: the message goes at once, and does not
// come back with the window.
struct GoneCase
{
    const char *name;
    std::function<void(QWidget *window, QWidget *content, QPushButton *subject)> act;
};

void PrintTo(const GoneCase &c, std::ostream *out)
{
    *out << c.name;
}

class AnnouncementGoes : public Announcing, public ::testing::WithParamInterface<GoneCase>
{};

TEST_P(AnnouncementGoes, AtOnceAndForGood)
{
    announce(window.get(), u"Details of A"_s, subject);
    ASSERT_EQ(showingNotifications(window.get()), QStringList{u"Details of A"_s});
    GetParam().act(window.get(), content, subject);
    QCoreApplication::processEvents();
    EXPECT_EQ(showingNotifications(window.get()), QStringList());
    if (!window->isVisible()) {
        ASSERT_NO_FATAL_FAILURE(show(window.get()));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(showingNotifications(window.get()), QStringList()) << "shown again with the window";
    EXPECT_EQ(notificationsSaid(recording.heard()), QStringList{u"Details of A"_s});
}

INSTANTIATE_TEST_SUITE_P(
    Kit, AnnouncementGoes,
    ::testing::Values(GoneCase{"SubjectHidden",
                               [](QWidget *, QWidget *, QPushButton *subject) { subject->hide(); }},
                      GoneCase{"SubjectDeleted",
                               [](QWidget *, QWidget *, QPushButton *subject) { delete subject; }},
                      // The window's content changes (a sign-out).
                      GoneCase{"ContentHidden",
                               [](QWidget *, QWidget *content, QPushButton *) { content->hide(); }},
                      GoneCase{"Withdrawn",
                               [](QWidget *, QWidget *, QPushButton *subject) {
                                   Optarium::Kit::withdrawAnnouncement(subject);
                               }},
                      GoneCase{"WindowHidden",
                               [](QWidget *window, QWidget *, QPushButton *) { window->hide(); }}),
    [](const ::testing::TestParamInfo<GoneCase> &info) { return std::string(info.param.name); });

// Taking back what another subject said leaves the message alone.
TEST_F(Announcing, WithdrawingAnotherSubjectLeavesIt)
{
    auto *other = new QPushButton(u"Other"_s, window.get());
    announce(window.get(), u"Signed out"_s);
    Optarium::Kit::withdrawAnnouncement(other);
    Optarium::Kit::withdrawAnnouncement(subject);
    EXPECT_EQ(showingNotifications(window.get()), QStringList{u"Signed out"_s});
}

// A message for a window in the background is said when it is active again, after the focus
// it gets back: a reader speaks the focus over whatever it is saying.
TEST_F(Announcing, InTheBackgroundAfterTheFocusComesBack)
{
    subject->setFocus();
    QWidget front;
    ASSERT_NO_FATAL_FAILURE(show(&front));
    recording.clear();
    announce(subject, u"Signed out"_s);
    QCoreApplication::processEvents();
    EXPECT_EQ(showingNotifications(window.get()), QStringList());

    ASSERT_NO_FATAL_FAILURE(show(window.get()));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return showingNotifications(window.get()) == QStringList{u"Signed out"_s}; }));
    const QList<HeardEvent> heard = recording.heard();
    const auto at = [&](auto match) {
        return std::find_if(heard.cbegin(), heard.cend(), match) - heard.cbegin();
    };
    const auto focus = at(
        [&](const HeardEvent &e) { return e.type == QAccessible::Focus && e.object == subject; });
    const auto shown = at([&](const HeardEvent &e) {
        return e.type == QAccessible::ObjectShow && isNotification(e.object);
    });
    ASSERT_LT(focus, heard.size()) << "the focus never came back";
    EXPECT_LT(focus, shown);
    EXPECT_EQ(notificationsSaid(heard), QStringList{u"Signed out"_s});
}

} // namespace
