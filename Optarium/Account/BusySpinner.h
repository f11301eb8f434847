#pragma once

#include "Optarium/Kit/Palette.h"

#include <QTimer>
#include <QWidget>

namespace Optarium::Account {

// An indeterminate progress spinner: twelve spokes, the brightest one going round. It turns
// only while shown and while animations are on.
class BusySpinner final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int smallSize = 16;
    static constexpr int regularSize = 28;

    explicit BusySpinner(int size = regularSize, Kit::Color color = Kit::Color::Fg2,
                         QWidget *parent = nullptr);

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_size;
    Kit::Color m_color;
    int m_step = 0;
    QTimer m_timer;
};

} // namespace Optarium::Account
