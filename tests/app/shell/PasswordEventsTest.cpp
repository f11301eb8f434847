/*
 * Checks what Qt's accessibility layer tells a screen reader while passwords are typed, using an
 * application launched for the test. A parameterised test crosses four password or PIN fields with
 * seven ways of editing them; it opens the field's screen, discards what was recorded until then,
 * runs the edit and inspects the recorded events. A second test types into the register form and
 * compares name and description events with the texts last told. Both depend on the recording
 * being in place before the window launches and being cleared just before the keys under test.
 */
#include "Optarium/Platform/Fido2Authenticator.h"
#include "tests/app/shell/ShellFlowFixture.h"
#include "tests/app/support/AccessibleEventRecorder.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <functional>
#include <tuple>

using namespace Qt::Literals::StringLiterals;
using namespace Optarium;
using RunningTask::waitUntil;

namespace {

// Every field of the application that hides what is typed in it, on the screen it is on.
enum class Field { signIn, registration, confirmation, passkeyPin };

// What a user does to a field, from an empty one with the focus in it.
struct Edit
{
    const char *name;
    std::function<void(QLineEdit *)> act;
};

// GoogleTest finds this overload through the type's own namespace, so it has to stay beside Edit.
// Failure messages then show the name instead of the raw bytes of the struct.
void PrintTo(const Edit &edit, std::ostream *out)
{
    *out << edit.name;
}

// Leaves the seven characters of "Secret9" selected and then sends the key, so Ctrl+X or Backspace
// removes them in one change and the field ends empty.
void selectAllAnd(QLineEdit *field, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    QTest::keyClicks(field, u"Secret9"_s);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, key, modifiers);
}

// The names become the second half of the test names, so they must be unique and made of letters
// and digits.
const Edit edits[] = {
    {"Typing", [](QLineEdit *f) { QTest::keyClicks(f, u"Pw d1"_s); }},
    {"Paste",
     [](QLineEdit *f) {
         // The text arrives as one insertion of seven characters, unlike the typed cases where it
         // grows key by key.
         QGuiApplication::clipboard()->setText(u"Secret9"_s);
         QTest::keyClick(f, Qt::Key_V, Qt::ControlModifier);
     }},
    {"Cut", [](QLineEdit *f) { selectAllAnd(f, Qt::Key_X, Qt::ControlModifier); }},
    {"DeleteSelection", [](QLineEdit *f) { selectAllAnd(f, Qt::Key_Backspace); }},
    {"Backspace",
     [](QLineEdit *f) {
         QTest::keyClicks(f, u"Secret9"_s);
         // Two single deletions from the end take "Secret9" to "Secre", so this edit ends with
         // five characters left in the field.
         QTest::keyClick(f, Qt::Key_Backspace);
         QTest::keyClick(f, Qt::Key_Backspace);
     }},
    {"SetTextEmpty",
     [](QLineEdit *f) {
         QTest::keyClicks(f, u"Secret9"_s);
         // Empties the field from code rather than by a key, which is a different route through
         // QLineEdit than the deletions above.
         f->setText(QString());
     }},
    {"Clear",
     [](QLineEdit *f) {
         QTest::keyClicks(f, u"Secret9"_s);
         f->clear();
     }},
};

// Every character the edits type or paste.
const QString secrets = u"Pw d1Secret9"_s;

const char *fieldName(Field field)
{
    // Without a default case, a compiler that warns about unhandled enumerators points here when a
    // Field is added. The results also form the first half of the test names.
    switch (field) {
    case Field::signIn:
        return "SignInPassword";
    case Field::registration:
        return "RegisterPassword";
    case Field::confirmation:
        return "RegisterConfirmPassword";
    case Field::passkeyPin:
        return "PasskeyPin";
    }
    return "";
}

void PrintTo(Field field, std::ostream *out)
{
    *out << fieldName(field);
}

// The application with accessibility on as a screen reader's bridge turns it on, and every
// event its bridge is handed recorded.
class PasswordFieldEvents : public ApplicationFlow,
                            public ::testing::WithParamInterface<std::tuple<Field, Edit>>
{
protected:
    // Shows the field's screen in `window` and gives the field the focus.
    QLineEdit *open(Shell::MainWindow *window)
    {
        // Uses EXPECT and a returned flag because ASSERT macros need a function returning void. A
        // timeout thus ends in a null field, which the test body turns into a fatal failure.
        const auto ready = [&](const QString &name) {
            const bool usableNow = waitUntil([&] { return usable(window, name); });
            EXPECT_TRUE(usableNow) << name.toStdString();
            return usableNow;
        };
        const auto shown = [&](const QString &name) {
            return ready(name) ? window->findChild<QLineEdit *>(name) : nullptr;
        };
        const auto press = [&](const QString &name) {
            if (ready(name))
                click(window, name);
        };
        QLineEdit *field = nullptr;
        switch (std::get<0>(GetParam())) {
        case Field::signIn:
            press(u"welcome.signIn"_s);
            field = shown(u"signIn.password"_s);
            break;
        case Field::registration:
        // Both fields sit on the register screen, so the two cases share the way there and differ
        // in the field they look up.
        case Field::confirmation:
            press(u"welcome.register"_s);
            field = shown(std::get<0>(GetParam()) == Field::registration
                              ? u"register.password"_s
                              : u"register.confirmPassword"_s);
            break;
        case Field::passkeyPin:
            // The PIN field belongs to a separate prompt window that needs no security key here:
            // the test asks for the PIN itself, then shows the prompt.
            prompt = new Platform::Fido2Prompt(window, {});
            prompt->askPin(u"Enter the PIN of your security key."_s);
            prompt->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(prompt));
            field = prompt->findChild<QLineEdit *>(u"passkeyPrompt.pin"_s);
            break;
        }
        if (field) {
            // Activates the field's own window, which for the PIN is the prompt and not `window`.
            // A widget in an inactive window does not receive the keyboard focus from setFocus()
            // until that window becomes active.
            QApplication::setActiveWindow(field->window());
            field->setFocus();
        }
        return field;
    }

    // Constructed before the test body runs and destroyed before the ApplicationFlow base, so it
    // covers the launch and ends while the fixture still exists.
    AccessibleEventRecording recording;
    QPointer<Platform::Fido2Prompt> prompt;
};

// Typing, pasting, cutting, deleting and clearing a password: every event the bridge sends
// tells where the text changed and by how much, and none carries a character of it.
TEST_P(PasswordFieldEvents, CarryNoTypedCharacter)
{
    ASSERT_TRUE(recording.recording()) << "this platform has no accessibility bridge";
    QPointer<Shell::MainWindow> window = app->launch();
    ASSERT_NE(window, nullptr);
    QLineEdit *field = open(window);
    ASSERT_NE(field, nullptr);
    ASSERT_NE(field->echoMode(), QLineEdit::Normal);
    // The sum below equals the field's length only if the edit starts from empty text.
    ASSERT_TRUE(field->text().isEmpty());
    // Drops what was heard during the launch, the change of screen and the focus, so the totals
    // count the edit alone.
    recording.clear();

    std::get<1>(GetParam()).act(field);

    // Adds insertions and subtracts removals. For Backspace that is 7 - 1 - 1 = 5, the length of
    // "Secre"; for Cut it is 7 - 7 = 0.
    qsizetype grown = 0;
    for (const HeardEvent &event : recording.heardAbout(field))
        grown += event.inserted.size() - event.removed.size();
    EXPECT_EQ(grown, field->text().size()) << "the events do not add up to the field's text";
    // Keeps the test from passing on silence: for an edit that ends empty, no events at all would
    // also add up to 0.
    bool told = false;
    // Goes through the events of all objects, not just the field's, so a character told by some
    // other widget fails too.
    for (const HeardEvent &event : recording.heard()) {
        told = told || (event.object == field && !event.texts().isEmpty());
        EXPECT_FALSE(event.carriesAnyOf(secrets)) << ::testing::PrintToString(event);
    }
    EXPECT_TRUE(told) << "the bridge was told of no change of the field";
}

// Four fields times seven edits give 28 tests, with names such as PasskeyPin_Cut.
INSTANTIATE_TEST_SUITE_P(FieldsAndEdits, PasswordFieldEvents,
                         ::testing::Combine(::testing::Values(Field::signIn, Field::registration,
                                                              Field::confirmation,
                                                              Field::passkeyPin),
                                            ::testing::ValuesIn(edits)),
                         [](const auto &info) {
                             return std::string(fieldName(std::get<0>(info.param))) + '_' +
                                    std::get<1>(info.param).name;
                         });

// The register form as a reader hears it while a user types its passwords: the form refreshes
// on every key, and tells a name or a description only when it changes.
class RegisterFormEvents : public ApplicationFlow
{
protected:
    AccessibleEventRecording recording;
};

TEST_F(RegisterFormEvents, TellANameOrDescriptionOnlyWhenItChanges)
{
    ASSERT_TRUE(recording.recording()) << "this platform has no accessibility bridge";
    QPointer<Shell::MainWindow> window = app->launch();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitUntil([&] { return usable(window, u"welcome.register"_s); }));
    click(window, u"welcome.register"_s);
    ASSERT_TRUE(waitUntil([&] { return usable(window, u"register.password"_s); }));
    auto *password = window->findChild<QLineEdit *>(u"register.password"_s);
    auto *confirmation = window->findChild<QLineEdit *>(u"register.confirmPassword"_s);
    ASSERT_NE(password, nullptr);
    ASSERT_NE(confirmation, nullptr);

    // What a reader reads of every node before the first key.
    QHash<const QObject *, QString> told[2];
    // findChildren() leaves out the window itself, so it is appended to have its own name and
    // description in the baseline.
    QWidgetList widgets = window->findChildren<QWidget *>();
    widgets.append(window);
    for (QWidget *widget : std::as_const(widgets)) {
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(widget);
        if (!node || !node->isValid())
            continue;
        // Index 0 holds names and index 1 descriptions, the same order the event loop below uses
        // to pick a table.
        told[0].insert(widget, node->text(QAccessible::Name));
        told[1].insert(widget, node->text(QAccessible::Description));
    }
    recording.clear();

    QApplication::setActiveWindow(window);
    password->setFocus();
    // The confirmation goes from "Pw d1Secret" back to "Pw d1Secre" and on to "Pw d1Secret9", so
    // it differs from the password until the last key and then matches.
    QTest::keyClicks(password, u"Pw d1Secret9"_s);
    confirmation->setFocus();
    QTest::keyClicks(confirmation, u"Pw d1Secret"_s);
    QTest::keyClick(confirmation, Qt::Key_Backspace);
    QTest::keyClicks(confirmation, u"t9"_s);

    int changes = 0;
    for (const HeardEvent &event : recording.heard()) {
        if (event.type != QAccessible::NameChanged && event.type != QAccessible::DescriptionChanged)
            continue;
        QHash<const QObject *, QString> &texts =
            told[event.type == QAccessible::NameChanged ? 0 : 1];
        // An object that was not in the baseline has nothing to compare with, so its first event
        // is accepted and becomes its baseline.
        if (texts.contains(event.object.data())) {
            EXPECT_NE(texts.value(event.object.data()), event.text)
                << "told again: " << ::testing::PrintToString(event);
        }
        // Remembers the latest text, so going from A to B and back to A is accepted, while A told
        // twice in a row fails.
        texts.insert(event.object.data(), event.text);
        ++changes;
    }
    // The requirements and the match were told as they changed.
    EXPECT_GT(changes, 0);
}

} // namespace
