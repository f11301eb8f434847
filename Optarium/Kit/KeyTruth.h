#pragma once

#include <QObject>
#include <QPointer>
#include <QtGlobal>

#include <deque>
#include <optional>
#include <unordered_map>

namespace Optarium::Kit {

// What the keys did, as the platform sent them, and which presses act. A key is held from its
// press to its release; a press while it is held, one the platform marks as a repeat, and one
// at the very instant of the key's release (X sends each repeat as a release and a press at
// one time, and Qt marks the pair only when it reads both at once) repeat it and do not act;
// any other press acts, however soon after the release.
//
// A screen reader's bridge (Qt's AT-SPI one) takes each key the platform sent to a window, asks
// the reader and then hands on a copy without its time to that window, or nothing when the
// reader keeps the key or the window is gone. It hands copies on in the order it took the keys,
// whenever the answers come (a time-out hands on all it holds), so a copy is of the oldest of
// that key's events still out for its window, and those out before it were kept. How late the
// copy comes says nothing: a busy main thread delays the answers as much as the reader does.
//
// Times: `at` is the platform's (ms, 0 when unknown); `seen` is a monotonic clock's (ms), read
// when the kit saw the original. Not thread-safe: the GUI thread's alone.
class KeyTruth final
{
public:
    enum class Kind { press, release };

    // A key event as the platform sent it to `window`. For a press, whether it acts.
    bool original(Kind kind, int key, quint64 at, bool marked, qint64 seen, QObject *window);

    // The class of an original seen at `at` (and the kit's first look at it), if it is out.
    std::optional<bool> originalActs(Kind kind, int key, quint64 at) const;

    // The original reached the application itself, or nothing (a window a modal one blocks):
    // no copy of it will come.
    void delivered(Kind kind, int key, quint64 at);

    // A copy a bridge hands on to `window`. For a press, whether it acts: the class of the
    // original it copies, or, when none is out (a key sent before the kit looked, or straight
    // to a widget), whether it is not marked as a repeat.
    bool copy(Kind kind, int key, bool marked, const QObject *window);

    // Pressed and not released since.
    bool held(int key) const;

    // Every key counts as up: releases made while another application had the keyboard never
    // reach this one.
    void releaseAll();

    // How many originals are out, waiting for their copy or their delivery.
    std::size_t outstanding() const { return m_out.size(); }

private:
    struct Original
    {
        Kind kind;
        int key;
        quint64 at;
        bool acts;
        qint64 seen;
        // Where the platform sent it: the bridge hands no copy on to a window that is gone.
        QPointer<QObject> window;
    };

    struct KeyState
    {
        bool down = false;
        // When it was last released, by the platform's clock (0: not known).
        quint64 releasedAt = 0;
    };

    // Past this an original still out was dropped somewhere on its way; kept this long so a
    // copy from a machine too busy to hand it on at once still finds its original.
    static constexpr qint64 forgetAfterMs = 10000;
    static constexpr std::size_t mostOut = 512;

    std::deque<Original> m_out;
    std::unordered_map<int, KeyState> m_keys;
};

} // namespace Optarium::Kit
