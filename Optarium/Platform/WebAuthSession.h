#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

namespace Optarium::Platform {

class WebView;

// The address a web authentication waits for: an https address on `host` with exactly
// `path`. The port and the query do not matter.
struct WebAuthCallback
{
    QString host; // lower case
    QString path; // decoded

    bool matches(const QUrl &url) const;
    bool operator==(const WebAuthCallback &) const = default;
};

// Why a web authentication ended without its callback.
struct WebAuthSessionError
{
    enum class Code { cancelled = 1, failed = 2 };
    Code code = Code::failed;

    bool operator==(const WebAuthSessionError &) const = default;
};

class WebAuthOutcome;

// The sign-in dialog: a web view of the web module, on its own off-the-record profile, that
// loads the authorisation address and ends, without loading it, when a main-frame navigation
// or redirect reaches the callback. Closing it cancels.
class WebAuthDialog final : public QDialog
{
    Q_OBJECT

public:
    WebAuthDialog(WebAuthCallback callback, WebView *view, QWidget *parent);
    ~WebAuthDialog() override;

    // The engine's page object (tests drive the provider's page through it).
    QObject *page() const;
    WebView *view() const;
    void start(const QUrl &authorizationURL);
    // The raw text of the callback address reached; empty until then.
    const QString &callbackText() const { return m_callbackText; }
    void setOutcome(WebAuthOutcome *outcome);

    void done(int result) override;

private:
    friend class WebAuthSession;
    void reached(const QString &callbackText);
    void report();

    WebAuthCallback m_callback;
    QString m_callbackText;
    WebView *m_view = nullptr;
    QPointer<QWidget> m_viewWidget;
    QPointer<WebAuthOutcome> m_outcome;
    bool m_reported = false;
};

// Runs web authentications over a window, one dialog each. Main thread.
class WebAuthSession : public QObject
{
    Q_OBJECT

public:
    explicit WebAuthSession(QObject *parent = nullptr);

    // Opens the dialog window-modal over `window`'s window and gives the raw text of the
    // callback address it reached. Throws WebAuthSessionError: cancelled when the user closed
    // the dialog (or its window went away); failed for an address that is not https or when
    // the web module cannot be loaded.
    QCoro::Task<QString> authenticate(QWidget *window, QString authorizationURL,
                                      WebAuthCallback callback);

Q_SIGNALS:
    // Before the first load of each dialog's page. The application ignores no TLS error; a
    // test may trust its own certificate on this page.
    void pageCreated(QObject *page);
    void dialogOpened(Optarium::Platform::WebAuthDialog *dialog);
};

} // namespace Optarium::Platform
