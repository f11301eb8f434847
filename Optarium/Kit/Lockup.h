#pragma once

#include <QWidget>

namespace Optarium::Kit {

// The product lockup: the logo (30 by 30), then "Optarium" over "by vantrel". One
// accessibility element, read as "Optarium by vantrel".
class Lockup final : public QWidget
{
    Q_OBJECT
public:
    explicit Lockup(QWidget *parent = nullptr);

    static QString title();
    static QString maker();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
};

} // namespace Optarium::Kit
