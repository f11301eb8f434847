#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

class QLabel;
class QPushButton;

namespace Optarium::Platform {

// The small window of a check the user asked for. Shows one of: no feed, checking, an
// available version with a button to its download page, up to date, or a failure.
class UpdateWindow final : public QWidget
{
    Q_OBJECT
public:
    explicit UpdateWindow(QWidget *parent = nullptr);

    void showNoFeed();
    void showChecking();
    void showAvailable(const QString &version, const QUrl &downloadPage);
    void showUpToDate(const QString &currentVersion);
    void showFailed();

    QString headline() const;
    QString detail() const;

private:
    void setTexts(const QString &headline, const QString &detail);

    QLabel *m_icon;
    QLabel *m_headline;
    QLabel *m_detail;
    QPushButton *m_download;
    QPushButton *m_close;
    QUrl m_downloadPage;
};

} // namespace Optarium::Platform
