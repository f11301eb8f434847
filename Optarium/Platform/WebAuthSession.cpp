#include "Optarium/Platform/WebAuthSession.h"

#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <QCoro/QCoroSignal>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Platform {

bool WebAuthCallback::matches(const QUrl &url) const
{
    return url.isValid() && url.scheme() == u"https"_s &&
           url.host().compare(host, Qt::CaseInsensitive) == 0 && !url.host().isEmpty() &&
           url.path(QUrl::FullyDecoded) == path;
}

// Carries a dialog's end to the waiting authentication after the dialog is done with it,
// so the flow never resumes inside the dialog's own code.
class WebAuthOutcome final : public QObject
{
    Q_OBJECT

public:
    void finish(QString callbackText)
    {
        QTimer::singleShot(0, this, [this, text = std::move(callbackText)] { Q_EMIT ended(text); });
    }

Q_SIGNALS:
    void ended(const QString &callbackText);
};

namespace {

class WebAuthPage final : public QWebEnginePage
{
public:
    WebAuthPage(QWebEngineProfile *profile, WebAuthCallback callback,
                std::function<void(QString)> reached)
        : QWebEnginePage(profile), m_callback(std::move(callback)), m_reached(std::move(reached))
    {
    }

protected:
    // Redirects arrive here too, escapes intact; the callback itself is never loaded.
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (!isMainFrame || !m_callback.matches(url))
            return true;
        m_reached(QString::fromUtf8(url.toEncoded()));
        return false;
    }

private:
    WebAuthCallback m_callback;
    std::function<void(QString)> m_reached;
};

} // namespace

WebAuthDialog::WebAuthDialog(WebAuthCallback callback, QWidget *parent)
    : QDialog(parent),
      m_callback(std::move(callback)),
      // No storage name: off the record, nothing outlives the dialog.
      m_profile(new QWebEngineProfile)
{
    setWindowModality(Qt::WindowModal);
    setObjectName(u"webAuthSession"_s);
    m_view = new QWebEngineView(this);
    // The view owns the page and the page its profile, so the page always goes first.
    m_page = new WebAuthPage(m_profile, m_callback,
                             [this](QString text) { reached(std::move(text)); });
    m_page->setParent(m_view);
    m_profile->setParent(m_page);
    m_view->setPage(m_page);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    resize(480, 640);
    connect(m_page, &QWebEnginePage::titleChanged, this, &QWidget::setWindowTitle);
}

WebAuthDialog::~WebAuthDialog()
{
    report();
}

void WebAuthDialog::start(const QUrl &authorizationURL)
{
    setWindowTitle(authorizationURL.host());
    m_page->load(authorizationURL);
}

void WebAuthDialog::reached(const QString &callbackText)
{
    if (!m_callbackText.isEmpty())
        return;
    m_callbackText = callbackText;
    // Not from inside the navigation decision.
    QTimer::singleShot(0, this, [this] { accept(); });
}

void WebAuthDialog::setOutcome(WebAuthOutcome *outcome)
{
    m_outcome = outcome;
}

void WebAuthDialog::done(int result)
{
    QDialog::done(result);
    report();
}

void WebAuthDialog::report()
{
    if (m_reported)
        return;
    m_reported = true;
    if (m_outcome)
        m_outcome->finish(result() == QDialog::Accepted ? m_callbackText : QString());
}

WebAuthSession::WebAuthSession(QObject *parent) : QObject(parent) {}

QCoro::Task<QString> WebAuthSession::authenticate(QWidget *window, QString authorizationURL,
                                                  WebAuthCallback callback)
{
    const QUrl url(authorizationURL, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https"_s)
        throw WebAuthSessionError{WebAuthSessionError::Code::failed};

    std::unique_ptr<WebAuthOutcome> outcome = std::make_unique<WebAuthOutcome>();
    auto *dialog = new WebAuthDialog(std::move(callback), window ? window->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOutcome(outcome.get());
    Q_EMIT pageCreated(dialog->page());
    Q_EMIT dialogOpened(dialog);
    dialog->start(url);
    dialog->open();

    // `this` may be gone from here on; only the outcome is touched.
    const QString reached = co_await qCoro(outcome.get(), &WebAuthOutcome::ended);
    if (reached.isEmpty())
        throw WebAuthSessionError{WebAuthSessionError::Code::cancelled};
    co_return reached;
}

} // namespace Optarium::Platform

#include "WebAuthSession.moc"
