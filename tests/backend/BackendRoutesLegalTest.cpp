/*
 * Checks that BackendRoutes::legal turns a slug into exactly one path segment under "/legal/",
 * escaping characters that would start another segment, a query or a fragment, and gives an
 * invalid QUrl for "." and "..".
 */
#include "backend/http/BackendRoutes.h"

#include <gtest/gtest.h>

using namespace LensBackend;
using namespace Qt::Literals::StringLiterals;

namespace {

struct LegalCase
{
    const char *slug;
    const char *address; // empty: no page
};

class LegalRoute : public ::testing::TestWithParam<LegalCase>
{
};

TEST_P(LegalRoute, SlugIsOneSegmentUnderLegal)
{
    const BackendRoutes routes{BackendConfig::fromString(u"http://localhost:8080"_s)};
    const QUrl url = routes.legal(QString::fromUtf8(GetParam().slug));
    const QString expected = QString::fromUtf8(GetParam().address);
    if (expected.isEmpty()) {
        // Dots need no escaping, so "/legal/.." would survive encoding and then resolve to a path
        // outside "/legal/"; such a slug gets no page.
        EXPECT_FALSE(url.isValid()) << url.toString().toStdString();
        return;
    }
    EXPECT_EQ(url.toString(QUrl::FullyEncoded), expected);
    // Resolving the dot segments, as a browser does, keeps the page under "/legal/".
    EXPECT_TRUE(url.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyEncoded)
                    .startsWith(u"/legal/"_s));
}

// A slug is taken as raw text, not as escaped text: in "%2e%2e" the percent sign itself becomes
// %25, so decoding once gives back "%2e%2e" and not "..".
INSTANTIATE_TEST_SUITE_P(
    Slugs, LegalRoute,
    ::testing::Values(LegalCase{"terms", "http://localhost:8080/legal/terms"},
                      LegalCase{"privacy-2024", "http://localhost:8080/legal/privacy-2024"},
                      LegalCase{"terms?x#y", "http://localhost:8080/legal/terms%3Fx%23y"},
                      LegalCase{"../api/trpc", "http://localhost:8080/legal/..%2Fapi%2Ftrpc"},
                      LegalCase{"a/b", "http://localhost:8080/legal/a%2Fb"},
                      LegalCase{"%2e%2e", "http://localhost:8080/legal/%252e%252e"},
                      LegalCase{"Ü ber", "http://localhost:8080/legal/%C3%9C%20ber"},
                      LegalCase{".", ""}, LegalCase{"..", ""}));

} // namespace
