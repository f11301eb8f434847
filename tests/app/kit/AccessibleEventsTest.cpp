#include "Optarium/Kit/AccessibleEvents.h"
#include "tests/app/support/AccessibleEventRecorder.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <tuple>

using namespace Qt::Literals::StringLiterals;

namespace {

// What a user or a reader does to a field, from the text it starts with.
struct Edit
{
    const char *name;
    QString start;
    std::function<void(QLineEdit *)> act;
};

void PrintTo(const Edit &edit, std::ostream *out)
{
    *out << edit.name;
}

void commit(QLineEdit *edit, const QString &text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(edit, &event);
}

void paste(QLineEdit *edit, const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}

const Edit edits[] = {
    {"Typing", {}, [](QLineEdit *e) { QTest::keyClicks(e, u"Pw d1"_s); }},
    {"InputMethod", {}, [](QLineEdit *e) { commit(e, u"Pé日😀"_s); }},
    {"Paste", {}, [](QLineEdit *e) { paste(e, u"Secret9"_s); }},
    {"PasteOverSelection", u"Secret9"_s,
     [](QLineEdit *e) {
         e->selectAll();
         paste(e, u"Other8"_s);
     }},
    {"TypeOverSelection", u"Secret9"_s,
     [](QLineEdit *e) {
         e->setSelection(1, 3);
         QTest::keyClicks(e, u"x"_s);
     }},
    {"Cut", u"Secret9"_s,
     [](QLineEdit *e) {
         QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
         QTest::keyClick(e, Qt::Key_X, Qt::ControlModifier);
     }},
    {"DeleteSelection", u"Secret9"_s,
     [](QLineEdit *e) {
         QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
         QTest::keyClick(e, Qt::Key_Backspace);
     }},
    {"BackspaceAndDelete", u"Secret9"_s,
     [](QLineEdit *e) {
         QTest::keyClick(e, Qt::Key_End);
         QTest::keyClick(e, Qt::Key_Backspace);
         QTest::keyClick(e, Qt::Key_Home);
         QTest::keyClick(e, Qt::Key_Delete);
     }},
    {"Undo",
     {},
     [](QLineEdit *e) {
         QTest::keyClicks(e, u"Pw d1"_s);
         QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
     }},
    {"SetText", u"Secret9"_s, [](QLineEdit *e) { e->setText(u"Other8"_s); }},
    {"SetTextEmpty", u"Secret9"_s, [](QLineEdit *e) { e->setText(QString()); }},
    {"Clear", u"Secret9"_s, [](QLineEdit *e) { e->clear(); }},
    {"ThroughItsInterface", u"Secret9"_s,
     [](QLineEdit *e) {
         QAccessibleEditableTextInterface *text =
             QAccessible::queryAccessibleInterface(e)->editableTextInterface();
         ASSERT_NE(text, nullptr);
         text->insertText(2, u"ab"_s);
         text->replaceText(0, 3, u"Other8"_s);
         text->deleteText(1, 4);
     }},
    // Qt's line edit sends none, but any code may.
    {"ValueChange", u"Secret9"_s,
     [](QLineEdit *e) {
         QAccessibleValueChangeEvent event(e, e->text());
         QAccessible::updateAccessibility(&event);
     }},
};

// The characters a case types, pastes or starts with: none may be heard of a hidden field.
QString secretsOf(const Edit &edit)
{
    return edit.start + u"Pw d1Pé日😀Secret9Other8x"_s;
}

// Every event as it was sent, above every update handler of the kit: Qt's own.
QList<HeardEvent> sent;
QAccessible::UpdateHandler below = nullptr;

void hearSent(QAccessibleEvent *event)
{
    sent.append(HeardEvent::of(event));
    if (below)
        below(event);
    else
        sendToPlatformBridge(event);
}

// The character a line edit shows for each of its characters while it hides them.
QChar maskCharacter()
{
    QLineEdit shown;
    shown.setEchoMode(QLineEdit::Password);
    shown.setText(u"a"_s);
    return shown.displayText().at(0);
}

QString echoName(QLineEdit::EchoMode echo)
{
    switch (echo) {
    case QLineEdit::Normal:
        return u"Normal"_s;
    case QLineEdit::NoEcho:
        return u"NoEcho"_s;
    case QLineEdit::Password:
        return u"Password"_s;
    case QLineEdit::PasswordEchoOnEdit:
        return u"PasswordEchoOnEdit"_s;
    }
    return QString();
}

// A bare line edit in each echo mode, with accessibility on as a screen reader turns it on
// and the kit's event mask installed.
class FieldEvents : public ::testing::TestWithParam<std::tuple<QLineEdit::EchoMode, Edit>>
{
protected:
    static void SetUpTestSuite() { Optarium::Kit::installAccessibleEventMask(); }

    void SetUp() override
    {
        ASSERT_TRUE(recording.recording()) << "this platform has no accessibility bridge";
        sent.clear();
        below = QAccessible::installUpdateHandler(&hearSent);
        edit = std::make_unique<QLineEdit>();
        edit->setObjectName(u"field"_s);
        edit->setEchoMode(echo());
        edit->setGeometry(40, 60, 240, 32);
        edit->show();
        QApplication::setActiveWindow(edit.get());
        edit->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(edit.get()));
        edit->setText(action().start);
        recording.clear();
        sent.clear();
    }

    void TearDown() override
    {
        QAccessible::installUpdateHandler(below);
        below = nullptr;
        edit.reset();
    }

    static QLineEdit::EchoMode echo() { return std::get<0>(GetParam()); }
    const Edit &action() const { return std::get<1>(GetParam()); }

    // `text` as the field shows it to the eye while it hides it.
    static QString asShown(const QString &text)
    {
        switch (echo()) {
        case QLineEdit::Normal:
            return text;
        case QLineEdit::NoEcho:
            return QString();
        case QLineEdit::Password:
        case QLineEdit::PasswordEchoOnEdit:
            break;
        }
        return QString(text.size(), maskCharacter());
    }

    AccessibleEventRecording recording;
    std::unique_ptr<QLineEdit> edit;
};

// Whatever is typed, pasted, cut, deleted or set in a field that hides its text, the bridge
// is told of the same changes at the same places with the same lengths, the text as the
// field shows it: the mask character, or nothing for NoEcho. A field that shows its text
// tells it as Qt sends it.
TEST_P(FieldEvents, TellTheBridgeTheTextAsTheFieldShowsIt)
{
    action().act(edit.get());
    ASSERT_FALSE(HasFatalFailure());
    const QList<HeardEvent> heard = recording.heardAbout(edit.get());
    QList<HeardEvent> qts;
    for (const HeardEvent &event : std::as_const(sent)) {
        if (event.object == edit.get())
            qts.append(event);
    }
    // Qt sends the text the field holds, whatever its echo mode.
    const bool textSent = std::any_of(
        qts.cbegin(), qts.cend(), [](const HeardEvent &event) { return !event.texts().isEmpty(); });
    ASSERT_TRUE(textSent) << "Qt sent no text for this edit";
    ASSERT_EQ(heard.size(), qts.size()) << "the bridge heard other events than Qt sent";
    for (qsizetype i = 0; i < heard.size(); ++i) {
        SCOPED_TRACE(::testing::Message()
                     << "event " << i << " Qt sent: " << ::testing::PrintToString(qts.at(i)));
        EXPECT_EQ(heard.at(i).type, qts.at(i).type);
        EXPECT_EQ(heard.at(i).position, qts.at(i).position);
        EXPECT_EQ(heard.at(i).cursor, qts.at(i).cursor);
        EXPECT_EQ(heard.at(i).removed, asShown(qts.at(i).removed));
        EXPECT_EQ(heard.at(i).inserted, asShown(qts.at(i).inserted));
        EXPECT_EQ(heard.at(i).value.toString(), asShown(qts.at(i).value.toString()));
    }
    if (echo() == QLineEdit::Normal)
        return;
    const QString secrets = secretsOf(action());
    for (const HeardEvent &event : recording.heard()) {
        EXPECT_FALSE(event.carriesAnyOf(secrets)) << ::testing::PrintToString(event);
    }
    // What a reader reads of the field itself is masked too, as Qt's own interface masks it.
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(edit.get());
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->state().passwordEdit);
    const QString value = node->text(QAccessible::Value);
    EXPECT_EQ(value, echo() == QLineEdit::NoEcho ? QString() : QString(edit->text().size(), u'*'));
}

INSTANTIATE_TEST_SUITE_P(
    EchoModesAndEdits, FieldEvents,
    ::testing::Combine(::testing::Values(QLineEdit::Normal, QLineEdit::Password,
                                         QLineEdit::PasswordEchoOnEdit, QLineEdit::NoEcho),
                       ::testing::ValuesIn(edits)),
    [](const auto &info) {
        return (echoName(std::get<0>(info.param)) + u'_' +
                QString::fromLatin1(std::get<1>(info.param).name))
            .toStdString();
    });

// A control of an application's own, not a line edit, that says to a reader that it takes a
// password.
class PasswordPadAccessible final : public QAccessibleWidget
{
public:
    explicit PasswordPadAccessible(QWidget *pad) : QAccessibleWidget(pad, QAccessible::EditableText)
    {}
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.passwordEdit = true;
        return state;
    }
};

QAccessibleInterface *passwordPadFactory(const QString &className, QObject *object)
{
    return className == "QWidget"_L1 && object->objectName() == "passwordPad"_L1
               ? new PasswordPadAccessible(static_cast<QWidget *>(object))
               : nullptr;
}

// The text events of any node that says it is a password field are masked as a line edit's.
TEST(PasswordNodeEvents, TellTheBridgeNoCharacter)
{
    Optarium::Kit::installAccessibleEventMask();
    QAccessible::installFactory(passwordPadFactory);
    const auto removeFactory = qScopeGuard([] { QAccessible::removeFactory(passwordPadFactory); });
    AccessibleEventRecording recording;
    ASSERT_TRUE(recording.recording()) << "this platform has no accessibility bridge";
    QWidget pad;
    pad.setObjectName(u"passwordPad"_s);
    pad.show();
    ASSERT_TRUE(QAccessible::queryAccessibleInterface(&pad)->state().passwordEdit);
    recording.clear();

    QAccessibleTextInsertEvent inserted(&pad, 0, u"4711"_s);
    QAccessible::updateAccessibility(&inserted);
    QAccessibleTextUpdateEvent updated(&pad, 1, u"711"_s, u"08"_s);
    QAccessible::updateAccessibility(&updated);
    QAccessibleTextRemoveEvent removed(&pad, 0, u"408"_s);
    QAccessible::updateAccessibility(&removed);

    const QList<HeardEvent> heard = recording.heardAbout(&pad);
    ASSERT_EQ(heard.size(), 3);
    const QChar mask = maskCharacter();
    EXPECT_EQ(heard.at(0).inserted, QString(4, mask));
    EXPECT_EQ(heard.at(0).position, 0);
    EXPECT_EQ(heard.at(1).removed, QString(3, mask));
    EXPECT_EQ(heard.at(1).inserted, QString(2, mask));
    EXPECT_EQ(heard.at(1).position, 1);
    EXPECT_EQ(heard.at(2).removed, QString(3, mask));
}

} // namespace
