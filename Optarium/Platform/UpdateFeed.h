#pragma once

#include "Optarium/Kit/AppUpdater.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace Optarium::Platform {

class UpdateWindow;

// One entry of the update feed: {"version": "2.4.1", "downloadURL": "https://…"}.
struct UpdateFeedEntry
{
    QString version;
    QUrl downloadPage;
    bool operator==(const UpdateFeedEntry &) const = default;
};

// The update driver: reads a small JSON feed at start and once a day, compares its version
// with the running one and reports found / not found. A check the user asks for shows the
// outcome in its own small window, whose button opens the download page in the browser.
// It never downloads or runs anything. Main thread only.
class UpdateFeed final : public QObject, public Kit::UpdateDriver
{
    Q_OBJECT
public:
    static constexpr std::chrono::hours interval{24};

    // An empty `feedURL`, or one `refusal` names a reason for (logged), means this build has
    // no feed. `manager` must outlive this.
    UpdateFeed(QNetworkAccessManager *manager, QUrl feedURL, QString currentVersion,
               QObject *parent = nullptr);
    ~UpdateFeed() override;

    bool hasFeed() const { return m_feedURL.isValid(); }
    const QString &currentVersion() const { return m_currentVersion; }

    // Why an address may neither serve the feed nor be its download page, or nothing when it
    // may: https to any host, plain http only to this machine (loopback), as for the backend.
    static std::optional<QString> refusal(const QUrl &url);
    // The entry of a feed body, or absent when the body is not a usable feed (bad JSON, no
    // version, a download page `refusal` refuses; that one is logged).
    static std::optional<UpdateFeedEntry> parse(const QByteArray &body);
    // Whether `candidate` is a later version than `current`; either being unreadable is no.
    static bool isNewer(const QString &candidate, const QString &current);

    void start(Kit::UpdateDriverDelegate *delegate) override;
    void checkForUpdates() override;

    // The window of the last check the user asked for (absent before the first).
    UpdateWindow *window() const;

Q_SIGNALS:
    // A check ended: found, not found or failed (tests wait for it).
    void checkFinished();

private:
    enum class Trigger { scheduled, user };
    void check(Trigger trigger);
    void finish(Trigger trigger, std::optional<UpdateFeedEntry> entry, bool failed);
    UpdateWindow *ensureWindow();

    QNetworkAccessManager *m_manager;
    QUrl m_feedURL;
    QString m_currentVersion;
    Kit::UpdateDriverDelegate *m_delegate = nullptr;
    QTimer m_schedule;
    QPointer<UpdateWindow> m_window;
};

} // namespace Optarium::Platform
