#pragma once

#include "backend/account/AuthFailure.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <optional>
#include <ostream>
#include <type_traits>
#include <variant>

namespace LensBackend {
// Internal linkage: another test file of the binary defines its own.
static inline void PrintTo(const AuthFailure &f, std::ostream *os)
{
    *os << "AuthFailure(" << int(f.kind) << ", "
        << f.message().value_or(QStringLiteral("-")).toStdString() << ')';
}
} // namespace LensBackend

namespace AuthTest {

// An account operation without a value that completed.
struct Completed
{
    bool operator==(const Completed &) const = default;
};

// What an account operation ended with: its value (Completed for none) or its AuthFailure.
template <typename T>
using Outcome =
    std::variant<std::conditional_t<std::is_void_v<T>, Completed, T>, LensBackend::AuthFailure>;

// Runs the operation to its end; any failure other than AuthFailure fails the test.
template <typename T>
Outcome<T> run(QCoro::Task<T> task)
{
    try {
        if constexpr (std::is_void_v<T>) {
            TestAsync::waitFor(std::move(task));
            return Completed{};
        } else {
            return TestAsync::waitFor(std::move(task));
        }
    } catch (const LensBackend::AuthFailure &failure) {
        return failure;
    }
}

template <typename T>
std::optional<LensBackend::AuthFailure> failureOf(QCoro::Task<T> task)
{
    const Outcome<T> outcome = run(std::move(task));
    if (const auto *f = std::get_if<LensBackend::AuthFailure>(&outcome))
        return *f;
    return std::nullopt;
}

// The value of an operation that must succeed.
template <typename T>
T valueOf(QCoro::Task<T> task)
{
    Outcome<T> outcome = run(std::move(task));
    if (const auto *f = std::get_if<LensBackend::AuthFailure>(&outcome)) {
        ADD_FAILURE() << "failed with " << testing::PrintToString(*f);
        return T{};
    }
    return std::get<T>(std::move(outcome));
}

inline LensBackend::AuthFailure failure(LensBackend::AuthFailure::Kind kind)
{
    return LensBackend::AuthFailure::of(kind);
}

} // namespace AuthTest
