/*
 * Hosts the check page in a platform web view and turns its messages into tokens. Each load starts
 * a timeout, and loaded() ends it and records whether the page is usable. Messages pass through
 * receive(), which drops those without this view's secret or from a page of another origin, before
 * tokenFromMessage() reads them. A new reset number is what triggers a reload.
 */
#include "Optarium/Account/TurnstileView.h"

#include "Optarium/Platform/WebViews.h"

#include <QJsonObject>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QRegion>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <array>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Account {

namespace {

constexpr auto handlerName = "qvTurnstile";
constexpr std::chrono::seconds loadTimeout{60};
constexpr int secretBytes = 18;

} // namespace

TurnstileView::TurnstileView(const QUrl &url, const QString &origin, int resetID, QWidget *parent)
    : QWidget(parent),
      m_url(url),
      m_origin(origin),
      m_secret(channelSecret()),
      m_loadedResetID(resetID)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_loadTimeout.setSingleShot(true);
    m_loadTimeout.setInterval(loadTimeout);

    Platform::WebViewFactory *factory = Platform::WebModule::factory();
    if (!factory) {
        // The check counts as failed: no page, no token, the screens keep submit disabled.
        m_failed = true;
        ++m_loadCount;
        return;
    }
    Platform::WebViewOptions options;
    // Captures the origin by value and not this, so the callback does not depend on the view's
    // lifetime.
    options.acceptNavigation = [origin](const QUrl &target, bool isMainFrame) {
        return navigationAllowed(target, isMainFrame, origin);
    };
    options.messageHandler = QString::fromLatin1(handlerName);
    options.secret = m_secret;
    options.onMessage = [this](const QString &secret, const QJsonValue &body) {
        receive(secret, body);
    };
    options.onLoadFinished = [this](bool ok) { loaded(ok); };
    options.transparent = true;
    m_webView = factory->createWebView(std::move(options), this);
    m_webWidget = m_webView->widget();
    m_webWidget->setAccessibleName(u"Security check"_s);
    layout->addWidget(m_webWidget);
    // The timeout only stops the page; the failed state is set in loaded().
    connect(&m_loadTimeout, &QTimer::timeout, this, [this] {
        if (m_webWidget)
            m_webView->stop();
    });
    load();
}

TurnstileView::~TurnstileView()
{
    m_loadTimeout.stop();
    // Before this object is half gone: the page reports to it until then.
    delete m_webWidget;
}

// The web view is handed out only while its widget exists; the other methods test m_webWidget
// first for the same reason.
Platform::WebView *TurnstileView::webView() const
{
    return m_webWidget ? m_webView : nullptr;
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
    if (!m_webWidget)
        return;
    // Undoes an earlier failure, which had hidden the widget. Starting the timer again also
    // restarts one that is still running, so each load gets the full 60 seconds.
    m_failed = false;
    m_webWidget->show();
    m_loadTimeout.start();
    m_webView->load(m_url);
}

void TurnstileView::loaded(bool ok)
{
    m_loadTimeout.stop();
    if (ok || !m_webWidget)
        return;
    // No network, refused, timed out: the card shows no check until the next load.
    m_failed = true;
    m_webWidget->hide();
}

void TurnstileView::receive(const QString &secret, const QJsonValue &body)
{
    // The widget test must come first, since the last test uses m_webView. A page address without
    // an origin yields none, which never equals m_origin, so its message is dropped too.
    if (!m_webWidget || secret != m_secret || originOf(m_webView->url()) != m_origin)
        return;
    if (const auto token = tokenFromMessage(body))
        Q_EMIT tokenReceived(*token);
}

void TurnstileView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_webWidget)
        return;
    // The section leaves 1 pixel for its border of radius 9, so the page is clipped to 9 - 1 = 8
    // to follow the inside of the curve.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    m_webWidget->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

QString TurnstileView::channelSecret(QRandomGenerator &generator)
{
    // Rounds up to whole words: (18 + 3) / 4 = 5 words, or 20 bytes, of which 18 are copied. As 18
    // is a multiple of 3, the Base64 text is 24 characters without padding.
    std::array<quint32, (secretBytes + 3) / 4> words{};
    generator.fillRange(words.data(), qsizetype(words.size()));
    QByteArray bytes(secretBytes, Qt::Uninitialized);
    std::memcpy(bytes.data(), words.data(), secretBytes);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
}

std::optional<QString> TurnstileView::originOf(const QUrl &url)
{
    const QString scheme = url.scheme();
    QString host = url.host(QUrl::FullyEncoded);
    if (scheme.isEmpty() || host.isEmpty())
        return std::nullopt;
    // QUrl returns an IPv6 host without brackets; they are put back so that its colons cannot be
    // confused with the one before the port.
    if (host.contains(u':'))
        host = u'[' + host + u']';
    QString origin = scheme + u"://"_s + host;
    // A port appears only if the address names one, so the expected origin has to be written the
    // same way to match.
    if (url.port() != -1)
        origin += u':' + QString::number(url.port());
    return origin;
}

// Frames inside the page may load anything; only the main frame is held to the origin. An address
// without a host has no origin and is refused there.
bool TurnstileView::navigationAllowed(const QUrl &url, bool isMainFrame, const QString &origin)
{
    if (!isMainFrame)
        return true;
    const std::optional<QString> target = originOf(url);
    return target && *target == origin;
}

// The two levels mean different things. A body that is not an object gives the outer none and is
// ignored, while an object whose token is missing, empty or not a string gives an inner none,
// which withdraws the token. An object with the token "abc" gives "abc".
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

