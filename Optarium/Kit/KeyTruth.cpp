#include "Optarium/Kit/KeyTruth.h"

#include <algorithm>

namespace Optarium::Kit {

bool KeyTruth::original(Kind kind, int key, quint64 at, bool marked, qint64 seen, QObject *window)
{
    while (!m_out.empty() && (m_out.size() >= mostOut || seen - m_out.front().seen > forgetAfterMs))
        m_out.pop_front();
    KeyState &state = m_keys[key];
    bool acts = false;
    if (kind == Kind::press) {
        const bool atRelease = at != 0 && state.releasedAt == at;
        acts = !marked && !state.down && !atRelease;
        state.down = true;
    } else {
        state.down = false;
        state.releasedAt = at;
    }
    m_out.push_back({kind, key, at, acts, seen, window});
    return acts;
}

std::optional<bool> KeyTruth::originalActs(Kind kind, int key, quint64 at) const
{
    // The newest first: the one just sent.
    const auto found = std::find_if(m_out.crbegin(), m_out.crend(), [&](const Original &o) {
        return o.kind == kind && o.key == key && o.at == at;
    });
    if (found == m_out.crend())
        return std::nullopt;
    return found->acts;
}

void KeyTruth::delivered(Kind kind, int key, quint64 at)
{
    const auto found = std::find_if(m_out.crbegin(), m_out.crend(), [&](const Original &o) {
        return o.kind == kind && o.key == key && o.at == at;
    });
    if (found != m_out.crend())
        m_out.erase(std::next(found).base());
}

bool KeyTruth::copy(Kind kind, int key, bool marked, const QObject *window)
{
    // The bridge drops what it holds for a window that is gone.
    m_out.erase(
        std::remove_if(m_out.begin(), m_out.end(), [](const Original &o) { return !o.window; }),
        m_out.end());
    const auto copied = std::find_if(m_out.begin(), m_out.end(), [&](const Original &o) {
        return o.kind == kind && o.key == key && o.window.data() == window;
    });
    if (copied == m_out.end())
        return kind == Kind::press && !marked;
    const bool acts = kind == Kind::press && copied->acts && !marked;
    // The bridge hands on in the order it took the keys: those out before this one, of any
    // key, the reader kept.
    m_out.erase(m_out.begin(), std::next(copied));
    return acts;
}

bool KeyTruth::held(int key) const
{
    const auto state = m_keys.find(key);
    return state != m_keys.end() && state->second.down;
}

void KeyTruth::releaseAll()
{
    for (auto &[key, state] : m_keys)
        state.down = false;
}

} // namespace Optarium::Kit
