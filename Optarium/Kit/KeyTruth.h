#pragma once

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
// A screen reader's bridge (Qt's AT-SPI one) takes each key the platform sent, asks the reader
// and then hands on a copy without its time, or nothing when the reader keeps the key. A copy
// takes the class of the key it copies: the oldest of that key's events still out, skipping
// those out longer than the bridge waits for an answer, which the reader kept.
//
// Times: `at` is the platform's (ms, 0 when unknown); `seen` and `now` are a monotonic clock's
// (ms), read when the kit saw the event. Not thread-safe: the GUI thread's alone.
class KeyTruth final
{
public:
    enum class Kind { press, release };

    // How long Qt's bridge waits for a reader's answer before it hands a key on anyway.
    static constexpr qint64 bridgeTimeoutMs = 100;

    // A key event as the platform sent it. For a press, whether it acts.
    bool original(Kind kind, int key, quint64 at, bool marked, qint64 seen);

    // The class of an original seen at `at` (and the kit's first look at it), if it is out.
    std::optional<bool> originalActs(Kind kind, int key, quint64 at) const;

    // The original reached the application itself: no copy of it will come.
    void delivered(Kind kind, int key, quint64 at);

    // A copy a bridge hands on at `now`. For a press, whether it acts: the class of the
    // original it copies, or, when none is out (a key sent before the kit looked), whether
    // it is not marked as a repeat.
    bool copy(Kind kind, int key, bool marked, qint64 now);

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
