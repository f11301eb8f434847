#include "Optarium/Platform/WebViews.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Optarium::Platform;
using namespace Qt::Literals::StringLiterals;

namespace {

// This binary links no web engine: the module brings it in when first asked, after the
// application object exists, as in the program.
TEST(WebModule, LoadsOnFirstUseAndShowsAPage)
{
    WebViewFactory *factory = WebModule::factory();
    ASSERT_NE(factory, nullptr) << WebModule::failure().toStdString();
    EXPECT_EQ(WebModule::factory(), factory);

    std::optional<bool> loaded;
    QStringList asked;
    WebViewOptions options;
    options.onLoadFinished = [&](bool ok) { loaded = ok; };
    options.acceptNavigation = [&](const QUrl &url, bool) {
        asked.append(url.scheme());
        return true;
    };
    QWidget host;
    WebView *view = factory->createWebView(std::move(options), &host);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->widget()->parentWidget(), &host);
    host.resize(200, 100);
    host.show();
    view->load(QUrl(u"data:text/html,<p>hello</p>"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.has_value(); }, 30000));
    EXPECT_TRUE(*loaded);
    EXPECT_EQ(asked, QStringList{u"data"_s});
    EXPECT_EQ(view->url().scheme(), u"data"_s);
}

} // namespace
