#pragma once

#include <gtest/gtest.h>

// A test that starts the web engine in a binary that otherwise does not: the sanitized run
// skips it (Chromium raises sanitizer reports of its own in the test process) and the plain
// run covers it. Whole files of such tests live in the <area>_web_tests binaries instead.
#if defined(__SANITIZE_ADDRESS__)
#define OPTARIUM_NEEDS_WEB_ENGINE()                                                                \
    GTEST_SKIP() << "starts the web engine (webengine): covered by the plain run"
#else
#define OPTARIUM_NEEDS_WEB_ENGINE() static_cast<void>(0)
#endif
