#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class QWebEngineProfile;
class QWebEngineView;

namespace Optarium::Account {

class TurnstilePage;
class TurnstileBridge;

// The backend's human-verification page in a web view of its own: an off-the-record profile
// (nothing survives the view), top-level navigation kept on the backend's origin, and the
// page's "qvTurnstile" messages turned into tokenReceived(). Main thread.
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
    const QString &origin() const { return m_origin; }
    QWebEngineView *webView() const { return m_webView; }

Q_SIGNALS:
    // A token from the page (absent: withdrawn).
    void tokenReceived(const std::optional<QString> &token);

private:
    void load();

    QUrl m_url;
    QString m_origin;
    int m_loadedResetID = 0;
    QWebEngineProfile *m_profile = nullptr;
    TurnstilePage *m_page = nullptr;
    TurnstileBridge *m_bridge = nullptr;
    QWebEngineView *m_webView = nullptr;
};

} // namespace Optarium::Account
