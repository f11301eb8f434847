/*
 * Checks the log line for a finished request: level, method, path without query or fragment,
 * status or failure, and time taken.
 */
#include "backend/http/Log.h"
#include "tests/backend/BackendTestSupport.h"

#include <gtest/gtest.h>

using namespace LensBackend;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

TEST(LogRequest, TimingLines)
{
    const Log::TimePoint start{};
    HTTPRequest signIn;
    signIn.method = "POST";
    signIn.url = QUrl(u"https://localhost/api/auth/signin?token=secret#frag"_s);
    HTTPRequest bare;

    BackendTest::LogCapture log;
    // Time is cut to whole milliseconds, not rounded: 153,900 µs prints as 153 ms.
    Log::request(signIn, 200, false, start, start + 153'900us);
    // A request left at its defaults logs as GET, with ? in place of the path.
    Log::request(bare, 0, true, start, start + 30'000'400us);
    EXPECT_EQ(log.lines(),
              (QStringList{u"app.optarium.Optarium.http I POST /api/auth/signin → 200 in 153 ms"_s,
                           u"app.optarium.Optarium.http C GET ? failed after 30000 ms"_s}));
}

} // namespace
