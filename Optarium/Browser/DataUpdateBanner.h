#pragma once

#include "Optarium/Kit/Palette.h"

#include "core/DataUpdateNotice.h"

#include <QList>
#include <QLocale>
#include <QWidget>

class QLabel;

namespace Optarium {

// The card over the results that says what the last catalog sync changed: the version and
// date, coloured chips for the changes, the new total, and a close button that dismisses the
// notice for good (the owner connects closeRequested()).
class DataUpdateBanner final : public QWidget
{
    Q_OBJECT
public:
    struct Chip
    {
        QString text;
        Kit::Color color;
        bool operator==(const Chip &) const = default;
    };

    // The change chips in their fixed order. Lens counts use the locale's digit grouping;
    // series counts are plain.
    static QList<Chip> chips(const LensCore::DataUpdateNotice &notice,
                             const QLocale &locale = QLocale());
    // "<total> lenses in the catalog now", grouped by the locale.
    static QString totalText(const LensCore::DataUpdateNotice &notice,
                             const QLocale &locale = QLocale());

    explicit DataUpdateBanner(QWidget *parent = nullptr);

    void setNotice(const LensCore::DataUpdateNotice &notice);
    const LensCore::DataUpdateNotice &notice() const { return m_notice; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    LensCore::DataUpdateNotice m_notice;
    QLabel *m_title;
    QWidget *m_versionBadge;
    QLabel *m_date;
    QWidget *m_chips;
    QList<QWidget *> m_chipLabels;
    QLabel *m_total;
};

} // namespace Optarium
