/*
 * Starts a client process on the accessibility bus and turns the tab-separated lines it prints
 * into state that a test can wait on. The lines are parsed as the client's output arrives, while
 * the event loop runs, so the waits spin the loop instead of blocking. Orders travel the other
 * way, one line each, and an order counts as answered once a "done" line raises the answer
 * counter. start() has to come first: it launches the client, then probes until events really
 * flow.
 */
#include "tests/app/support/ReaderEvents.h"
#include "tests/app/support/AtSpiBus.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QProcess>
#include <QTest>

#include <algorithm>

// GoogleTest picks this up by its argument's type; waitToHear() depends on it, through
// PrintToString, to list events readably.
void PrintTo(const ReaderEvent &event, std::ostream *out)
{
    *out << event.type.toStdString() << ' ' << event.detail << " on " << event.role.toStdString()
         << " \"" << event.name.toStdString() << "\" value \"" << event.value.toStdString() << '"';
}

bool ExpectedEvent::matches(const ReaderEvent &event) const
{
    // `detail` counts for state changes alone: an expected name change with detail 0 matches an
    // event with any detail, while "object:state-changed:checked" with detail 1 does not match an
    // uncheck.
    return event.type == type && event.name == name &&
           (!type.startsWith(QStringLiteral("object:state-changed:")) || event.detail == detail) &&
           (value.isEmpty() || event.value == value);
}

void PrintTo(const ExpectedEvent &e, std::ostream *out)
{
    *out << e.type.toStdString() << ' ' << e.detail << " about \"" << e.name.toStdString()
         << "\" with \"" << e.value.toStdString() << '"';
}

void PrintTo(const HeldStates &states, std::ostream *out)
{
    *out << '"' << states.name.toStdString() << "\" held [" << states.held.join(u' ').toStdString()
         << "] reports [" << states.now.join(u' ').toStdString() << ']';
}

struct ReaderEvents::Private
{
    QProcess client;
    // Bytes after the last newline. A chunk may stop inside a line or a UTF-8 character, so text
    // is decoded only once its line is complete.
    QByteArray pending;
    bool ready = false;
    // Counts the "done" lines so far; call() compares it with the count before its order.
    int answers = 0;
    bool lastAnswer = false;
    QStringList labels;
    QStringList labelTargets;
    std::optional<HeldStates> held;
    QList<ReaderEvent> heard;

    // Takes every complete line out of `pending`. Empty words are kept by the split, so an event
    // without a value still has its six words; an "event" or "held" line with another number of
    // words is ignored.
    void read()
    {
        pending += client.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QStringList words = QString::fromUtf8(pending.left(end)).split(u'\t');
            pending.remove(0, end + 1);
            const QString &what = words.value(0);
            if (what == u"ready") {
                ready = true;
            } else if (what == u"done failed" || what == u"done ok") {
                lastAnswer = what == u"done ok";
                ++answers;
            } else if (what == u"label") {
                // Both lists grow together, so index i is the same label in each; a missing target
                // becomes an empty string.
                labels.append(words.value(1));
                labelTargets.append(words.value(2));
            } else if (what == u"held" && words.size() == 4) {
                held = HeldStates{words[1], words[2].split(u' ', Qt::SkipEmptyParts),
                                  words[3].split(u' ', Qt::SkipEmptyParts)};
            } else if (what == u"event" && words.size() == 6) {
                heard.append({words[1], words[2].toInt(), words[3], words[4], words[5]});
            }
        }
    }
};

ReaderEvents::ReaderEvents() : d(std::make_unique<Private>())
{
    QObject::connect(&d->client, &QProcess::readyReadStandardOutput, [this] { d->read(); });
    d->client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

ReaderEvents::~ReaderEvents()
{
    // It ends when its input closes.
    d->client.closeWriteChannel();
    // The second wait lets a killed client end before its QProcess is destroyed; when it has
    // already finished, that wait returns at once.
    if (!d->client.waitForFinished(5000))
        d->client.kill();
    d->client.waitForFinished(5000);
}

QString ReaderEvents::start()
{
    if (const QString error =
            AtSpiBus::startClient(d->client, QStringLiteral(OPTARIUM_EVENT_LISTENER_CLIENT));
        !error.isEmpty())
        return error;
    // Also stops when the client exits, so a failed start doesn't use up the 30 seconds; `ready`
    // is then checked again to tell the two endings apart.
    if (!QTest::qWaitFor([&] { return d->ready || d->client.state() != QProcess::Running; },
                         30000) ||
        !d->ready)
        return QStringLiteral("the event listener did not register");

    // The bridge sends events once it has learnt that a client listens, which comes apart
    // from the client's registration: probe until a state change of the probe is heard.
    return settle() ? QString() : QStringLiteral("Qt's bridge never sent an event to the reader");
}

bool ReaderEvents::settle()
{
    QCheckBox probe(QStringLiteral("Reader probe"));
    probe.setAccessibleName(QStringLiteral("Reader probe"));
    // Never the active window: a test's window keeps its focus.
    probe.setAttribute(Qt::WA_ShowWithoutActivating);
    probe.show();
    const auto heardProbe = [&] {
        return std::any_of(d->heard.cbegin(), d->heard.cend(), [](const ReaderEvent &event) {
            return event.type == u"object:state-changed:checked" && event.name == u"Reader probe";
        });
    };
    // A toggle made before the bridge sends events is never heard, so each round makes a new
    // change. With 300 rounds of up to 100 ms, it gives up after about 30 seconds.
    for (int attempt = 0; attempt < 300 && !heardProbe(); ++attempt) {
        probe.toggle();
        if (QTest::qWaitFor(heardProbe, 100))
            break;
    }
    if (!heardProbe())
        return false;
    probe.hide();
    // Drops the test's own events along with the probe's, so heard() must be read before settling.
    d->heard.clear();
    return true;
}

QList<ReaderEvent> ReaderEvents::heard() const
{
    return d->heard;
}

QList<ReaderEvent> ReaderEvents::heardOf(const QString &type) const
{
    QList<ReaderEvent> of;
    for (const ReaderEvent &event : d->heard) {
        if (event.type.startsWith(type))
            of.append(event);
    }
    return of;
}

void ReaderEvents::clear()
{
    d->heard.clear();
}

bool ReaderEvents::waitFor(const std::function<bool(const ReaderEvent &)> &match) const
{
    // Events already in the list count too: one heard before the call ends the wait at once. Call
    // clear() or settle() first to wait for a new one.
    return QTest::qWaitFor([&] { return std::any_of(d->heard.cbegin(), d->heard.cend(), match); },
                           30000);
}

::testing::AssertionResult ReaderEvents::waitToHear(const ExpectedEvent &expected) const
{
    if (waitFor([&](const ReaderEvent &event) { return expected.matches(event); }))
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    failure << "not heard: " << ::testing::PrintToString(expected) << "; heard:";
    for (const ReaderEvent &event : d->heard)
        failure << "\n  " << ::testing::PrintToString(event);
    return failure;
}

// Sends one order and waits for its "done" line. Tabs join the words and a newline ends the order,
// so no word may contain either. The label lines belonging to an order are collected before its
// answer; on a timeout the caller's lists stay untouched.
bool ReaderEvents::call(const QStringList &words, QStringList *labels, QStringList *targets)
{
    const int before = d->answers;
    // read() only appends, so labels of an earlier order would otherwise mix with this one's.
    d->labels.clear();
    d->labelTargets.clear();
    d->client.write(words.join(u'\t').toUtf8() + '\n');
    // The client's calls reach this process's bridge: the loop runs while it waits.
    if (!QTest::qWaitFor([&] { return d->answers > before; }, 30000))
        return false;
    if (labels)
        *labels = d->labels;
    if (targets)
        *targets = d->labelTargets;
    return d->lastAnswer;
}

bool ReaderEvents::setText(const QString &name, const QString &text)
{
    return call({QStringLiteral("settext"), name, text});
}

bool ReaderEvents::insertText(const QString &name, int offset, const QString &text)
{
    return call({QStringLiteral("inserttext"), name, QString::number(offset), text});
}

bool ReaderEvents::grabFocus(const QString &name)
{
    return call({QStringLiteral("grabfocus"), name});
}

bool ReaderEvents::press(const QString &name)
{
    return call({QStringLiteral("press"), name});
}

QStringList ReaderEvents::labels(const QString &window)
{
    QStringList found;
    // A failed order gives an empty list, just as a window without labels does.
    return call({QStringLiteral("labels"), window}, &found) ? found : QStringList();
}

QList<std::pair<QString, QString>> ReaderEvents::labelsFor(const QString &window)
{
    QStringList found;
    QStringList targets;
    QList<std::pair<QString, QString>> labelled;
    if (!call({QStringLiteral("labelsfor"), window}, &found, &targets))
        return labelled;
    for (qsizetype i = 0; i < found.size(); ++i)
        labelled.append({found.at(i), targets.value(i)});
    return labelled;
}

std::optional<HeldStates> ReaderEvents::heldStates()
{
    // Without this, an order answered with no "held" line would return the copy from an earlier
    // question.
    d->held.reset();
    return call({QStringLiteral("held")}) ? d->held : std::nullopt;
}
