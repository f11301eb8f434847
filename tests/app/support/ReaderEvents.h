#pragma once

#include <gtest/gtest.h>

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>

// What a screen reader hears of the application and what it does in it, through the same
// AT-SPI bus as a reader (AtSpiBus.h): a client process that listens to every object, window
// and focus event and acts on nodes it finds by name. Start one in a reader test, after the
// bus is up; keys go in through PlatformKeys as before.

// One event as the reader got it.
struct ReaderEvent
{
    QString type;   // "object:state-changed:expanded", "object:property-change:accessible-name"…
    int detail = 0; // a state's new value
    QString role;   // the source's role as AT-SPI names it ("push button", "column header")
    QString name;   // the source's name when the reader asked for it
    QString value;  // the text the event carries; "<object>" when it carries a node instead
    bool operator==(const ReaderEvent &) const = default;
};
void PrintTo(const ReaderEvent &event, std::ostream *out);

// What a reader is to hear: an event of `type` about a node named `name` (as the reader reads
// it then), with `detail` for a state and `value` for a text; an empty value is not checked.
struct ExpectedEvent
{
    QString type;
    QString name;
    int detail = 0;
    QString value;
    bool matches(const ReaderEvent &event) const;
};
void PrintTo(const ExpectedEvent &event, std::ostream *out);

// What a reader holds of a node's states (AT-SPI names: "expanded", "checked"…): a copy read
// when the node first took the focus, with every state change heard since set on it, as
// libatspi's cache keeps it, beside the states the node reports now (GetState).
struct HeldStates
{
    QString name;
    QStringList held;
    QStringList now;
};
void PrintTo(const HeldStates &states, std::ostream *out);

class ReaderEvents
{
public:
    ReaderEvents();
    ~ReaderEvents();
    ReaderEvents(const ReaderEvents &) = delete;
    ReaderEvents &operator=(const ReaderEvents &) = delete;

    // Starts the client and waits until the application's bridge sends it events. Empty when
    // it hears them, else what failed. heard() starts empty.
    QString start();

    // Waits until the reader has heard what the application sent so far (it hears a change
    // sent now), then forgets it: heard() starts empty. A reader busy with a window that just
    // opened hears an action's events only after that window's. False if it never caught up.
    bool settle();

    QList<ReaderEvent> heard() const;
    // The events of `type` (the start of their type, "object:state-changed:") alone.
    QList<ReaderEvent> heardOf(const QString &type) const;
    void clear();
    // Waits until an event matching `match` was heard; false if none came.
    bool waitFor(const std::function<bool(const ReaderEvent &)> &match) const;
    // Waits until `expected` was heard; a failure lists what was.
    ::testing::AssertionResult waitToHear(const ExpectedEvent &expected) const;

    // As a reader or a dictation tool acts, on the first showing node named `name`; true when
    // the call reached the node and it answered.
    bool setText(const QString &name, const QString &text);
    bool insertText(const QString &name, int offset, const QString &text);
    bool grabFocus(const QString &name);
    bool press(const QString &name);
    // The names of the labels a reader finds in the window named `window`, in tree order.
    QStringList labels(const QString &window);
    // The same labels, each with the name of the node it is the label of: empty for a label of
    // nothing, which a reader reads as loose text of the window when the window opens.
    QList<std::pair<QString, QString>> labelsFor(const QString &window);
    // The states held of the node that took the focus last, once every event the application
    // sent before the question is on the copy; none before a node took the focus.
    std::optional<HeldStates> heldStates();

private:
    bool call(const QStringList &words, QStringList *labels = nullptr,
              QStringList *targets = nullptr);

    struct Private;
    std::unique_ptr<Private> d;
};
