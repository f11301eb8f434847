/*
 * Fetches a small JSON feed and turns the answer into a report for the delegate and, for a check
 * the user asked for, into the state of a window. The constructor settles whether there is a feed;
 * start() then supplies the delegate and sets the daily timer going. Scheduled and user checks
 * both go through check(), whose finished handler passes the body to parse() and the result to
 * finish(). The trigger travels with each request instead of being stored, so overlapping checks
 * keep their own way of reporting.
 */
#include "Optarium/Platform/UpdateFeed.h"

#include "Optarium/Platform/UpdateWindow.h"
#include "backend/http/BackendConfig.h"
#include "backend/http/Log.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QVersionNumber>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Platform {

namespace {

Q_LOGGING_CATEGORY(lcUpdate, OPTARIUM_REVERSE_DNS ".update")

constexpr int kTimeoutMs = 30'000;
constexpr qint64 kMaxFeedBytes = 64 * 1024;

// A whole dotted version such as "2.4.1"; a suffix ("2.4.1-beta") is not a release we compare.
std::optional<QVersionNumber> readVersion(const QString &text)
{
    // fromString() stores the index where parsing stopped. For "2.4.1-beta" that is 5 while the
    // text has 10 characters, so the version is rejected.
    qsizetype suffix = 0;
    const QString trimmed = text.trimmed();
    const QVersionNumber version = QVersionNumber::fromString(trimmed, &suffix);
    if (version.isNull() || suffix != trimmed.size())
        return std::nullopt;
    // Dropping trailing zeros makes "2.4.0" and "2.4" equal; otherwise the longer one would
    // compare as newer.
    return version.normalized();
}

} // namespace

std::optional<QString> UpdateFeed::refusal(const QUrl &url)
{
    // The backend's rule: over the network, only https can be trusted to say which update
    // exists and where to get it.
    switch (LensBackend::addressSafety(url)) {
    case LensBackend::AddressSafety::safe:
        return std::nullopt;
    case LensBackend::AddressSafety::plainHTTPToRemoteHost:
        return u"plain http to a host other than this machine"_s;
    case LensBackend::AddressSafety::notAWebAddress:
        return u"not an http or https address with a host"_s;
    }
    // A value that none of the cases handles is refused as well.
    return u"not an http or https address with a host"_s;
}

UpdateFeed::UpdateFeed(QNetworkAccessManager *manager, QUrl feedURL, QString currentVersion,
                       QObject *parent)
    : QObject(parent), m_manager(manager), m_currentVersion(std::move(currentVersion))
{
    if (const auto why = refusal(feedURL)) {
        // An empty address is simply a build without a feed and is not worth a warning; m_feedURL
        // stays empty in both cases, which is what hasFeed() tests.
        if (!feedURL.isEmpty())
            qCWarning(lcUpdate).noquote()
                << "update feed" << feedURL.toDisplayString() << "refused:" << *why;
    } else {
        m_feedURL = std::move(feedURL);
    }
    // Only the interval is set here; the timer does not run until start().
    m_schedule.setInterval(interval);
    connect(&m_schedule, &QTimer::timeout, this, [this] { check(Trigger::scheduled); });
}

UpdateFeed::~UpdateFeed()
{
    // The window is created without a parent, so no object tree would delete it. The QPointer is
    // null if it has already gone.
    delete m_window;
}

std::optional<UpdateFeedEntry> UpdateFeed::parse(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // A missing or non-string member becomes an empty text, which readVersion() then rejects.
    const QString version = object.value(u"version"_s).toString().trimmed();
    const QUrl page(object.value(u"downloadURL"_s).toString(), QUrl::StrictMode);
    if (!readVersion(version))
        return std::nullopt;
    if (const auto why = refusal(page)) {
        qCWarning(lcUpdate).noquote()
            << "update feed refused: its download page" << page.toDisplayString() << "is" << *why;
        return std::nullopt;
    }
    // The entry keeps the version as the feed spelled it, apart from outer spaces; the normalized
    // form serves comparison only.
    return UpdateFeedEntry{version, page};
}

bool UpdateFeed::isNewer(const QString &candidate, const QString &current)
{
    const auto a = readVersion(candidate);
    const auto b = readVersion(current);
    // Segments compare as numbers, so "2.10" is later than "2.9".
    return a && b && QVersionNumber::compare(*a, *b) > 0;
}

void UpdateFeed::start(Kit::UpdateDriverDelegate *delegate)
{
    m_delegate = delegate;
    if (!hasFeed())
        return;
    m_schedule.start();
    // The timer first fires after a full interval, so the check at start has to be made directly.
    check(Trigger::scheduled);
}

void UpdateFeed::checkForUpdates()
{
    UpdateWindow *window = ensureWindow();
    if (!hasFeed())
        window->showNoFeed();
    else {
        // Set before the request so that the result of an earlier check does not stay on display
        // while this one runs.
        window->showChecking();
        check(Trigger::user);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

UpdateWindow *UpdateFeed::window() const
{
    return m_window;
}

UpdateWindow *UpdateFeed::ensureWindow()
{
    // The QPointer clears itself when the window is destroyed, and the next call then builds a new
    // one.
    if (!m_window)
        m_window = new UpdateWindow;
    return m_window;
}

void UpdateFeed::check(Trigger trigger)
{
    QNetworkRequest request(m_feedURL);
    request.setTransferTimeout(kTimeoutMs);
    // A cached answer could hide a new release, so the request goes to the network each time.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    // With both cookie attributes manual, the manager neither stores cookies from the feed nor
    // sends any to it.
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    // Under this policy Qt waits at each redirect until redirectAllowed() is emitted, which gives
    // the handler below its chance to refuse.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply *reply = m_manager->get(request);
    // A redirect is followed only to an address the feed itself could have.
    connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl &target) {
        // The target may be relative; it is made absolute so that refusal() can judge its scheme
        // and host.
        const QUrl next = reply->url().resolved(target);
        if (const auto why = refusal(next)) {
            qCWarning(lcUpdate).noquote()
                << "update feed redirect to" << next.toDisplayString() << "refused:" << *why;
            // Aborting makes the reply finish with an error, so a refused redirect, like an
            // oversized body, ends in the finished handler as a failed check.
            reply->abort();
            return;
        }
        Q_EMIT reply->redirectAllowed();
    });
    // A feed is a few hundred bytes; anything large is not one.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxFeedBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, trigger] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Without an HTTP status the attribute converts to 0, which also counts as a failure.
        if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
            finish(trigger, std::nullopt, true);
            return;
        }
        const auto entry = parse(reply->readAll());
        // A body that parse() cannot use is a failed check, not the absence of an update.
        finish(trigger, entry, !entry);
    });
}

// The window is updated first, then the delegate, and checkFinished() comes last on each path. A
// user check reaches the window even when no delegate has been set.
void UpdateFeed::finish(Trigger trigger, std::optional<UpdateFeedEntry> entry, bool failed)
{
    const bool found = !failed && entry && isNewer(entry->version, m_currentVersion);
    if (trigger == Trigger::user && m_window) {
        if (failed)
            m_window->showFailed();
        else if (found)
            m_window->showAvailable(entry->version, entry->downloadPage);
        else
            m_window->showUpToDate(m_currentVersion);
    }
    // A failed check is no report: the last one stands.
    if (m_delegate && !failed) {
        if (!found)
            m_delegate->didNotFindUpdate();
        else {
            const Kit::UpdateItem item{entry->version, entry->downloadPage};
            // The window already shows the update at this point, so the delegate is merely told
            // that showing it has been taken care of.
            if (trigger == Trigger::user)
                m_delegate->willHandleShowingUpdate(true, item);
            else {
                m_delegate->didFindValidUpdate(item);
                // The application announces scheduled updates itself unless it asks otherwise.
                if (m_delegate->shouldShowScheduledUpdate(item, false)) {
                    // A scheduled check may be the first to need the window, hence ensureWindow()
                    // here; it is shown without being raised or activated.
                    ensureWindow()->showAvailable(item.displayVersion, item.downloadPage);
                    m_window->show();
                }
            }
        }
    }
    Q_EMIT checkFinished();
}

} // namespace Optarium::Platform
