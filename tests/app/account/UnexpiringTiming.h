#pragma once

#include "backend/account/TurnstileTiming.h"

#include <QCoro/QCoroTimer>

#include <chrono>
#include <stdexcept>

namespace OptariumTest {

// The check's waits for a test that never lets a token live out its time: the settle pause is
// short, and the wait for the token's end is cut short at once (so the token never expires),
// where the live 280 s wait would still be suspended when the test ends (a leak to the
// sanitizer).
inline QCoro::Task<> unexpiringSleep(std::chrono::milliseconds duration)
{
    if (duration == LensBackend::TurnstileTiming::tokenLifetime)
        throw std::runtime_error("tokens do not expire in this test");
    co_await QCoro::sleepFor(std::chrono::milliseconds(10));
}

inline LensBackend::TurnstileTiming unexpiringTiming()
{
    return LensBackend::TurnstileTiming(unexpiringSleep);
}

} // namespace OptariumTest
