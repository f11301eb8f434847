#include "Optarium/Account/TurnstileView.h"

#include <QFile>
#include <QJsonObject>
#include <QPainterPath>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegion>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Account {

namespace {

constexpr auto handlerName = "qvTurnstile";
constexpr std::chrono::seconds loadTimeout{60};

QString makeSecret()
{
    QByteArray bytes(18, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()),
                                          bytes.size() / int(sizeof(quint32)) + 0);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
}

QString webChannelLibrary()
{
    QFile file(u":/qtwebchannel/qwebchannel.js"_s);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("qwebchannel.js is missing from the Qt WebChannel resources");
    return QString::fromUtf8(file.readAll());
}

// Provides the page's message handler in the main frame only. The secret stays in this
// closure, so a frame of another origin cannot speak for the page over the channel.
QString handlerScript(const QString &secret)
{
    return u"(function () {\n"_s + webChannelLibrary() +
           uR"JS(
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
)JS"_s.arg(secret, QLatin1StringView(handlerName));
}

} // namespace

// Keeps the main frame on the backend's origin.
class TurnstilePage final : public QWebEnginePage
{
public:
    TurnstilePage(QWebEngineProfile *profile, QString origin)
        : QWebEnginePage(profile), m_origin(std::move(origin))
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        return TurnstileView::navigationAllowed(url, isMainFrame, m_origin);
    }

private:
    QString m_origin;
};

// The object the page's handler talks to over the channel.
class TurnstileBridge final : public QObject
{
    Q_OBJECT

public:
    explicit TurnstileBridge(TurnstileView *view) : m_view(view) {}

    Q_INVOKABLE void post(const QString &secret, const QJsonValue &body)
    {
        if (m_view)
            m_view->receive(secret, body);
    }

private:
    QPointer<TurnstileView> m_view;
};

TurnstileView::TurnstileView(const QUrl &url, const QString &origin, int resetID, QWidget *parent)
    : QWidget(parent),
      m_url(url),
      m_origin(origin),
      m_secret(makeSecret()),
      m_loadedResetID(resetID),
      // A profile without a storage name is off the record: cookies and storage die with it.
      m_profile(new QWebEngineProfile)
{
    m_webView = new QWebEngineView(this);
    // The view owns the page and the page its profile, so the page always goes first.
    m_page = new TurnstilePage(m_profile, m_origin);
    m_page->setParent(m_webView);
    m_profile->setParent(m_page);
    m_page->setBackgroundColor(Qt::transparent);

    QWebEngineScript script;
    script.setName(QString::fromLatin1(handlerName));
    script.setSourceCode(handlerScript(m_secret));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    m_page->scripts().insert(script);

    m_channel = new QWebChannel(this);
    m_bridge = new TurnstileBridge(this);
    m_channel->registerObject(QString::fromLatin1(handlerName), m_bridge);
    m_page->setWebChannel(m_channel, QWebEngineScript::MainWorld);

    m_webView->setPage(m_page);
    m_webView->setContextMenuPolicy(Qt::NoContextMenu);
    m_webView->setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_webView);

    m_loadTimeout.setSingleShot(true);
    m_loadTimeout.setInterval(loadTimeout);
    connect(&m_loadTimeout, &QTimer::timeout, m_page,
            [page = m_page] { page->triggerAction(QWebEnginePage::Stop); });
    connect(m_page, &QWebEnginePage::loadFinished, this, [this] { m_loadTimeout.stop(); });
    load();
}

TurnstileView::~TurnstileView()
{
    m_loadTimeout.stop();
    m_channel->deregisterObject(m_bridge);
    m_page->triggerAction(QWebEnginePage::Stop);
    delete m_bridge;
}

void TurnstileView::update(int resetID)
{
    if (resetID == m_loadedResetID)
        return;
    m_loadedResetID = resetID;
    load();
}

void TurnstileView::load()
{
    ++m_loadCount;
    m_loadTimeout.start();
    m_page->load(m_url);
}

void TurnstileView::receive(const QString &secret, const QJsonValue &body)
{
    if (secret != m_secret || originOf(m_page->url()) != m_origin)
        return;
    if (const auto token = tokenFromMessage(body))
        Q_EMIT tokenReceived(*token);
}

void TurnstileView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    m_webView->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

std::optional<QString> TurnstileView::originOf(const QUrl &url)
{
    const QString scheme = url.scheme();
    QString host = url.host(QUrl::FullyEncoded);
    if (scheme.isEmpty() || host.isEmpty())
        return std::nullopt;
    if (host.contains(u':'))
        host = u'[' + host + u']';
    QString origin = scheme + u"://"_s + host;
    if (url.port() != -1)
        origin += u':' + QString::number(url.port());
    return origin;
}

bool TurnstileView::navigationAllowed(const QUrl &url, bool isMainFrame, const QString &origin)
{
    if (!isMainFrame)
        return true;
    const std::optional<QString> target = originOf(url);
    return target && *target == origin;
}

std::optional<std::optional<QString>> TurnstileView::tokenFromMessage(const QJsonValue &body)
{
    if (!body.isObject())
        return std::nullopt;
    const QJsonValue token = body.toObject().value(u"token"_s);
    if (!token.isString() || token.toString().isEmpty())
        return std::optional<QString>();
    return std::optional<QString>(token.toString());
}

} // namespace Optarium::Account

#include "TurnstileView.moc"
