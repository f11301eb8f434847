#pragma once

#include "Optarium/Kit/Typography.h"

#include <QAbstractButton>

namespace Optarium {

// The small controls of the brand sidebar's head: the lockup, and the "All"/"None" buttons
// and checkbox-mode toggle of the brand list's header. Each only paints itself; the sidebar
// lays them out and wires their clicks.

// Logo and product name, or the logo alone when the two do not fit.
class SidebarLockup final : public QWidget
{
public:
    explicit SidebarLockup(QWidget *parent);

    static QFont titleFont() { return Kit::monoFont(11, QFont::Bold); }
    static QFont makerFont() { return Kit::monoFont(9.5, QFont::DemiBold); }
    static QString title() { return QStringLiteral("Optarium"); }
    static QString maker() { return QStringLiteral("by vantrel"); }

    int fullWidth() const;
    QSize sizeHint() const override { return QSize(fullWidth(), 30); }
    QSize minimumSizeHint() const override { return QSize(30, 30); }

protected:
    void paintEvent(QPaintEvent *) override;
};

// "All" / "None": small indigo text buttons.
class SidebarTextButton final : public QAbstractButton
{
public:
    SidebarTextButton(const QString &text, const QString &help, QWidget *parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
};

// The checklist toggle of the section header.
class CheckboxModeButton final : public QAbstractButton
{
public:
    explicit CheckboxModeButton(QWidget *parent);
    void setOn(bool on);
    // The look between off (0) and on (1) while the mode changes.
    void setReveal(qreal reveal);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_on = false;
    qreal m_reveal = 0;
};

} // namespace Optarium
