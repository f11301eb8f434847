#pragma once

// Qt's QTRY_* macros report through QtTest's own logger, which a GoogleTest binary never
// reads: a timed-out wait would pass silently. Every window test gets these versions instead
// (included ahead of each source by the build), which fail the GoogleTest test.
#include <QTest>

#include <gtest/gtest.h>

#undef QTRY_VERIFY_WITH_TIMEOUT
#undef QTRY_VERIFY
#undef QTRY_COMPARE_WITH_TIMEOUT
#undef QTRY_COMPARE

#define QTRY_VERIFY_WITH_TIMEOUT(expr, timeout)                                                  \
    do {                                                                                         \
        if (!QTest::qWaitFor([&]() { return static_cast<bool>(expr); }, (timeout)))              \
            GTEST_FAIL() << "timed out waiting for " #expr;                                      \
    } while (false)
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 5000)

#define QTRY_COMPARE_WITH_TIMEOUT(expr, expected, timeout)                                       \
    do {                                                                                         \
        if (!QTest::qWaitFor([&]() { return static_cast<bool>((expr) == (expected)); },          \
                             (timeout)))                                                         \
            GTEST_FAIL() << "timed out waiting for " #expr " == " #expected;                    \
    } while (false)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 5000)
