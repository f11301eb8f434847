#pragma once

#include <QJsonValue>
#include <QPointer>
#include <QRandomGenerator>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <optional>

namespace Optarium::Platform {
class WebView;
}

namespace Optarium::Account {

// The backend's human-verification page in a web view of its own: an off-the-record profile
// (nothing survives the view), top-level navigation kept on the backend's origin, and the
// page's "qvTurnstile" messages turned into tokenReceived(). The web view comes from the web
// module; without it, or when the page fails to load, the view shows no check and no token
// arrives. Main thread.
class TurnstileView final : public QWidget
{
    Q_OBJECT

public:
    // Loads `url` at once; `origin` is the only origin the page may navigate to at top level.
    TurnstileView(const QUrl &url, const QString &origin, int resetID, QWidget *parent = nullptr);
    ~TurnstileView() override;

    // Loads the page again when `resetID` differs from the one of the last load.
    void update(int resetID);
    int loadedResetID() const { return m_loadedResetID; }
    int loadCount() const { return m_loadCount; }
    const QString &origin() const { return m_origin; }
    // The page's web view; null when the web module could not be loaded.
    Platform::WebView *webView() const;
    // No check is shown: the module is missing or the last load failed.
    bool hasFailed() const { return m_failed; }

    // The origin text of an address as the backend configuration writes it: scheme, "://",
    // host (bracketed when it holds ":"), and ":" port only when the address names one.
    // Absent without a scheme or host.
    static std::optional<QString> originOf(const QUrl &url);
    // Subframes go anywhere; the main frame only to `origin`.
    static bool navigationAllowed(const QUrl &url, bool isMainFrame, const QString &origin);
    // The token a message body carries: absent = ignore the message (not an object);
    // otherwise the token, or none when "token" is missing, not text or empty.
    static std::optional<std::optional<QString>> tokenFromMessage(const QJsonValue &body);
    // A fresh secret for one view's channel: 18 bytes of `generator`, base64url.
    static QString channelSecret(QRandomGenerator &generator = *QRandomGenerator::system());

Q_SIGNALS:
    // A token from the page (none: withdrawn).
    void tokenReceived(const std::optional<QString> &token);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void load();
    void loaded(bool ok);
    void receive(const QString &secret, const QJsonValue &body);

    QUrl m_url;
    QString m_origin;
    QString m_secret;
    int m_loadedResetID = 0;
    int m_loadCount = 0;
    bool m_failed = false;
    Platform::WebView *m_webView = nullptr;
    QPointer<QWidget> m_webWidget;
    QTimer m_loadTimeout;
};

} // namespace Optarium::Account
