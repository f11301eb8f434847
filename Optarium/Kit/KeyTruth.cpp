#include "Optarium/Kit/KeyTruth.h"

#include <algorithm>

namespace Optarium::Kit {

bool KeyTruth::original(Kind kind, int key, quint64 at, bool marked, qint64 seen)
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
    m_out.push_back({kind, key, at, acts, seen});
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

bool KeyTruth::copy(Kind kind, int key, bool marked, qint64 now)
{
    const auto same = [&](const Original &o) { return o.kind == kind && o.key == key; };
    // The bridge hands keys on in the order it took them. The oldest of this key's still in
    // its time-out is the one copied, and those before it were kept by the reader; past the
    // time-out (a busy machine's late answer) the oldest is.
    auto oldest = std::find_if(m_out.begin(), m_out.end(), same);
    if (oldest == m_out.end())
        return kind == Kind::press && !marked;
    auto copied = oldest;
    for (auto it = oldest; it != m_out.end(); ++it) {
        if (same(*it) && now - it->seen <= bridgeTimeoutMs) {
            copied = it;
            break;
        }
    }
    const bool acts = copied->acts && !marked;
    // Those before it, of this key, were kept.
    const auto end = std::next(copied);
    m_out.erase(std::remove_if(m_out.begin(), end, same), end);
    return kind == Kind::press && acts;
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
