#pragma once

#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <QtPlugin>

#include <functional>

class QObject;
class QWidget;

namespace Optarium::Platform {

// What a web view of the web module is told when it is made. The module only carries pages
// and messages; every decision (which navigation, which message, which secret) stays here.
struct WebViewOptions
{
    // Asked for every navigation, redirects included, before it happens.
    std::function<bool(const QUrl &url, bool isMainFrame)> acceptNavigation;
    // When not empty: the main frame of every page gets
    // window.webkit.messageHandlers.<messageHandler>.postMessage(body), whose calls reach
    // onMessage with `secret` as the page's script saw it.
    QString messageHandler;
    QString secret;
    std::function<void(const QString &secret, const QJsonValue &body)> onMessage;
    std::function<void(bool ok)> onLoadFinished;
    std::function<void(const QString &title)> onTitleChanged;
    // Draws no background of its own, so the widget behind shows through.
    bool transparent = false;
};

// A web view on an off-the-record profile of its own: nothing it stores outlives it. Never
// shows the engine's own error page. The widget owns the view: deleting it ends both.
class WebView
{
public:
    virtual ~WebView() = default;
    virtual QWidget *widget() = 0;
    virtual void load(const QUrl &url) = 0;
    virtual void stop() = 0;
    virtual QUrl url() const = 0;
    // The engine's page object, for tests that drive the page.
    virtual QObject *page() = 0;
};

// The one entry of the web module.
class WebViewFactory
{
public:
    virtual ~WebViewFactory() = default;
    virtual WebView *createWebView(WebViewOptions options, QWidget *parent) = 0;
};

// Finds and loads the web module on first use. The program links no web engine: the module
// lies beside the program (or in OPTARIUM_WEB_MODULE_DIR) and is loaded the first time a web
// page is shown. Main thread.
namespace WebModule {

inline constexpr const char *fileName = "optarium-web.so";

// The loaded factory, or null when the module cannot be loaded; the reason is logged the
// first time and the answer stays for the process.
WebViewFactory *factory();
// Why the module could not be loaded; empty while it could (or was not tried).
QString failure();
// Where the module is looked for.
QString folder();
// Tests point the loader elsewhere; forgets an earlier answer (an empty folder = the default).
void setFolderForTesting(const QString &folder);
// Tests that need no engine hand in pages of their own; setFolderForTesting forgets them.
void setFactoryForTesting(WebViewFactory *factory);

} // namespace WebModule

} // namespace Optarium::Platform

#define OPTARIUM_WEB_VIEW_FACTORY_IID "app.optarium.Optarium.WebViewFactory/1"
Q_DECLARE_INTERFACE(Optarium::Platform::WebViewFactory, OPTARIUM_WEB_VIEW_FACTORY_IID)
