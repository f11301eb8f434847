/*
 * Supplies the Qt WebEngine web view through a plugin factory. Each view builds its own profile,
 * page and widget, and asks the caller's callback about navigations. When a message handler is
 * named, a script injected into the page passes posted bodies over a web channel to a bridge
 * object, which hands them to the caller together with the secret. Teardown cuts the callbacks
 * first and stops the page after that.
 */
#include "Optarium/Platform/WebViews.h"

#include <QFile>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;
using Optarium::Platform::WebView;
using Optarium::Platform::WebViewFactory;
using Optarium::Platform::WebViewOptions;

namespace {

QString webChannelLibrary()
{
    QFile file(u":/qtwebchannel/qwebchannel.js"_s);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("qwebchannel.js is missing from the Qt WebChannel resources");
    return QString::fromUtf8(file.readAll());
}

// Provides the page's message handler in the main frame only. The secret stays in this
// closure, so a frame of another origin cannot speak for the page over the channel.
QString handlerScript(const QString &name, const QString &secret)
{
    // The library comes first because the code after it constructs QWebChannel. Only the last
    // literal goes through arg(), so percent signs in the library text stay untouched. Bodies
    // posted before the channel connects wait in the queue and are sent in order once the bridge
    // is known.
    return u"(function () {\n"_s + webChannelLibrary() + uR"JS(
  if (window.top !== window) return;
  var secret = "%1";
  var bridge = null;
  var queue = [];
  function send(body) { bridge.post(secret, body === undefined ? null : body); }
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.%2;
    queue.splice(0).forEach(send);
  });
  var handler = Object.freeze({
    postMessage: function (body) { if (bridge) send(body); else queue.push(body); }
  });
  window.webkit = window.webkit || {};
  window.webkit.messageHandlers = window.webkit.messageHandlers || {};
  window.webkit.messageHandlers.%2 = handler;
})();
)JS"_s.arg(secret, name);
}

class EnginePage final : public QWebEnginePage
{
public:
    EnginePage(QWebEngineProfile *profile, std::function<bool(const QUrl &, bool)> accept)
        : QWebEnginePage(profile), m_accept(std::move(accept))
    {}

protected:
    // Redirects arrive here too, escapes intact.
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        // Without a callback every navigation is accepted.
        return !m_accept || m_accept(url, isMainFrame);
    }

private:
    std::function<bool(const QUrl &, bool)> m_accept;
};

// The object the page's handler talks to over the channel.
class ChannelBridge final : public QObject
{
    Q_OBJECT

public:
    explicit ChannelBridge(std::function<void(const QString &, const QJsonValue &)> deliver)
        : m_deliver(std::move(deliver))
    {}

    // Invokable so that the page's script can call it through the channel. The script sends null
    // for an undefined body.
    Q_INVOKABLE void post(const QString &secret, const QJsonValue &body)
    {
        if (m_deliver)
            m_deliver(secret, body);
    }

    // After this, a late post from the page does nothing.
    void drop() { m_deliver = nullptr; }

private:
    std::function<void(const QString &, const QJsonValue &)> m_deliver;
};

class EngineWebView final : public QWidget, public WebView
{
    Q_OBJECT

public:
    EngineWebView(WebViewOptions options, QWidget *parent)
        : QWidget(parent),
          // A profile without a storage name is off the record: cookies and storage die with it.
          m_profile(new QWebEngineProfile)
    {
        m_view = new QWebEngineView(this);
        // The view owns the page and the page its profile, so the page always goes first.
        m_page = new EnginePage(m_profile, std::move(options.acceptNavigation));
        m_page->setParent(m_view);
        // Child objects are deleted in the QObject destructor, after the page's own destructor has
        // run, so the profile outlives the page's shutdown.
        m_profile->setParent(m_page);
        // A failed load shows nothing: the caller shows its own failure state.
        m_page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        if (options.transparent) {
            m_page->setBackgroundColor(Qt::transparent);
            m_view->setAttribute(Qt::WA_TranslucentBackground);
        }

        // With an empty name there is no script, channel or bridge, and both pointers stay null,
        // which the destructor relies on.
        if (!options.messageHandler.isEmpty()) {
            QWebEngineScript script;
            script.setName(options.messageHandler);
            script.setSourceCode(handlerScript(options.messageHandler, options.secret));
            // Runs before the page's own scripts, so they find the handler from their first line.
            script.setInjectionPoint(QWebEngineScript::DocumentCreation);
            // The page's scripts live in the main world and would not see an object defined in an
            // isolated one. The channel below must use the same world, or the script finds no
            // transport.
            script.setWorldId(QWebEngineScript::MainWorld);
            script.setRunsOnSubFrames(false);
            m_page->scripts().insert(script);

            m_channel = new QWebChannel(this);
            m_bridge = new ChannelBridge(std::move(options.onMessage));
            // The script looks the bridge up in channel.objects under this same name.
            m_channel->registerObject(options.messageHandler, m_bridge);
            m_page->setWebChannel(m_channel, QWebEngineScript::MainWorld);
        }
        if (options.onLoadFinished)
            connect(m_page, &QWebEnginePage::loadFinished, this, std::move(options.onLoadFinished));
        if (options.onTitleChanged)
            connect(m_page, &QWebEnginePage::titleChanged, this, std::move(options.onTitleChanged));

        m_view->setPage(m_page);
        m_view->setContextMenuPolicy(Qt::NoContextMenu);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_view);
        // Focus given to the outer widget goes to the view, which handles the keys.
        setFocusProxy(m_view);
    }

    ~EngineWebView() override
    {
        // Runs while the child view and page still exist, since QWidget deletes them only after
        // this body.
        if (m_channel) {
            m_bridge->drop();
            m_channel->deregisterObject(m_bridge);
        }
        // Disconnected before the stop, so that a load it ends cannot call back into a
        // half-destroyed view.
        m_page->disconnect(this);
        m_page->triggerAction(QWebEnginePage::Stop);
        // The bridge has no parent, so it is deleted here; null is harmless.
        delete m_bridge;
    }

    QWidget *widget() override { return this; }
    void load(const QUrl &url) override { m_page->load(url); }
    void stop() override { m_page->triggerAction(QWebEnginePage::Stop); }
    QUrl url() const override { return m_page->url(); }
    QObject *page() override { return m_page; }

private:
    QWebEngineProfile *m_profile = nullptr;
    EnginePage *m_page = nullptr;
    QWebEngineView *m_view = nullptr;
    QWebChannel *m_channel = nullptr;
    ChannelBridge *m_bridge = nullptr;
};

} // namespace

namespace Optarium::Web {

class EngineWebViewFactory final : public QObject, public WebViewFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OPTARIUM_WEB_VIEW_FACTORY_IID)
    Q_INTERFACES(Optarium::Platform::WebViewFactory)

public:
    // A parent widget owns the result; without one, the caller must delete it.
    WebView *createWebView(WebViewOptions options, QWidget *parent) override
    {
        return new EngineWebView(std::move(options), parent);
    }
};

} // namespace Optarium::Web

#include "WebModule.moc"
