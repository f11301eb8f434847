#pragma once

#include <QAbstractButton>

namespace Optarium::Kit {
class FocusRing;
class PressFeedback;
} // namespace Optarium::Kit

namespace Optarium::Account {

// A plain text button in qvIndigo, 13 points medium ("Forgot password?").
class LinkButton final : public QAbstractButton
{
    Q_OBJECT

public:
    explicit LinkButton(const QString &title, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    Kit::PressFeedback *m_press;
    Kit::FocusRing *m_focusRing;
};

} // namespace Optarium::Account
