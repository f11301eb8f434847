/*
 * Shows a sign-in page in a window-modal dialog and hands the callback address to a waiting
 * coroutine. authenticate() creates the view and the dialog, connects navigation to reached(), and
 * then waits on a WebAuthOutcome that it owns. The end of the dialog, whether by callback, closing
 * or destruction, passes through report(), which delivers one result. An empty text stands for
 * cancellation all the way from report() to the exception.
 */
#include "Optarium/Platform/WebAuthSession.h"

#include "Optarium/Platform/WebViews.h"

#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Platform {

// The path is compared decoded and exactly, so "/c%62" matches "/cb" but "/cb/" does not. An empty
// host fails even when the expected host is empty too.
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
        // The text is moved into the lambda because the dialog may be gone when it runs. With this
        // object as context, the call is dropped if the outcome is destroyed first.
        QTimer::singleShot(0, this, [this, text = std::move(callbackText)] { Q_EMIT ended(text); });
    }

Q_SIGNALS:
    void ended(const QString &callbackText);
};

WebAuthDialog::WebAuthDialog(WebAuthCallback callback, WebView *view, QWidget *parent)
    : QDialog(parent), m_callback(std::move(callback)), m_view(view)
{
    setWindowModality(Qt::WindowModal);
    setObjectName(u"webAuthSession"_s);
    // The dialog becomes the widget's parent. The QPointer to the widget also tells whether m_view
    // may still be used, which page(), view() and start() check first.
    m_viewWidget = m_view->widget();
    m_viewWidget->setParent(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_viewWidget);
    resize(480, 640);
}

WebAuthDialog::~WebAuthDialog()
{
    // The page reports to this dialog until it is gone.
    delete m_viewWidget;
    // Covers a dialog destroyed without done(), for example along with its parent; the waiting
    // coroutine would otherwise never resume. After done() this call does nothing.
    report();
}

QObject *WebAuthDialog::page() const
{
    return m_viewWidget ? m_view->page() : nullptr;
}

WebView *WebAuthDialog::view() const
{
    return m_viewWidget ? m_view : nullptr;
}

void WebAuthDialog::start(const QUrl &authorizationURL)
{
    setWindowTitle(authorizationURL.host());
    if (m_viewWidget)
        m_view->load(authorizationURL);
}

void WebAuthDialog::reached(const QString &callbackText)
{
    // The first callback wins; another one arriving before the queued accept() is ignored.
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
    // The base class has to run first, because report() reads the result() it sets.
    QDialog::done(result);
    report();
}

void WebAuthDialog::report()
{
    if (m_reported)
        return;
    m_reported = true;
    // The outcome pointer is null once the waiting coroutine's frame has been destroyed.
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

    WebViewFactory *factory = WebModule::factory();
    if (!factory)
        throw WebAuthSessionError{WebAuthSessionError::Code::failed};

    // Lives in the coroutine frame, while the dialog holds only a QPointer to it, so either may go
    // first.
    std::unique_ptr<WebAuthOutcome> outcome = std::make_unique<WebAuthOutcome>();
    // The dialog learns of the callback through a pointer set once both exist.
    auto reachedBy = std::make_shared<QPointer<WebAuthDialog>>();
    WebViewOptions options;
    // The callback is copied here because the original is moved into the dialog further down. The
    // shared pointer is null before the dialog exists and again after it is destroyed, so
    // navigation at those times reaches no dialog.
    options.acceptNavigation = [expected = callback, reachedBy](const QUrl &target,
                                                                bool isMainFrame) {
        if (!isMainFrame || !expected.matches(target))
            return true;
        // The encoded form is passed on, so the query keeps its percent escapes.
        if (*reachedBy)
            (*reachedBy)->reached(QString::fromUtf8(target.toEncoded()));
        return false;
    };
    // A child widget is replaced by its top-level window, which is the one the dialog blocks.
    QPointer<QWidget> parent = window ? window->window() : nullptr;
    options.onTitleChanged = [reachedBy](const QString &title) {
        if (*reachedBy)
            (*reachedBy)->setWindowTitle(title);
    };
    WebView *view = factory->createWebView(std::move(options), nullptr);
    auto *dialog = new WebAuthDialog(std::move(callback), view, parent);
    *reachedBy = dialog;
    // Nothing else deletes the dialog after a normal close, so it deletes itself.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOutcome(outcome.get());
    Q_EMIT pageCreated(dialog->page());
    // Emitted before the load and before open(), so a listener receives a dialog that is not yet
    // visible.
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
