#pragma once

#include "Optarium/Account/AccountText.h"

#include <QLabel>
#include <QScrollArea>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace Optarium::Account {

// A widget that fills itself with qvBg in either appearance.
class ScreenBackground : public QWidget
{
    Q_OBJECT

public:
    explicit ScreenBackground(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Lays `screen` out as one column centred both ways: at most `maximumWidth` wide (0: as
// wide as its content) with `padding` around that width, its items `spacing` apart. Wrapping text
// in it measures its height at the width it gets.
QVBoxLayout *centredColumn(QWidget *screen, int maximumWidth, int padding, int spacing);

// The scrolling column of an account screen: at most 420 wide with 24 around it, centred in the
// full width, its items 16 apart and kept to the leading edge, on qvBg.
class AuthForm : public QScrollArea
{
    Q_OBJECT

public:
    static constexpr int maximumColumnWidth = 420;
    static constexpr int padding = 24;
    static constexpr int spacing = 16;

    explicit AuthForm(QWidget *parent = nullptr);

    void addWidget(QWidget *widget);

private:
    QVBoxLayout *m_column;
};

// A screen's title in the monospaced design at 22 bold, with an optional 14-point subtitle.
class AuthTitle final : public QWidget
{
    Q_OBJECT

public:
    AuthTitle(const QString &title, const std::optional<LabelText> &subtitle,
              QWidget *parent = nullptr);

    // The account shown under the title can change while the screen stays.
    void setSubtitle(const std::optional<LabelText> &subtitle);

private:
    QString m_title;
    QLabel *m_subtitle = nullptr;
};

// The error line: an exclamation mark in a circle and the message at 13 points in system
// red. Without a message it is hidden and takes no room in the column.
class AuthErrorText final : public QWidget
{
    Q_OBJECT

public:
    AuthErrorText(const QString &identifier, QWidget *parent = nullptr);

    void setMessage(const std::optional<QString> &message);
    QString text() const;

private:
    QLabel *m_label;
};

// A 13-point medium caption in qvFg2 over its field, 6 apart. The caption names the field
// for screen readers.
class LabeledField final : public QWidget
{
    Q_OBJECT

public:
    LabeledField(const QString &label, QWidget *field, QWidget *parent = nullptr);
};

// Two qvBorder hairlines around a 12-point "or" in qvFg3.
class OrDivider final : public QWidget
{
    Q_OBJECT

public:
    explicit OrDivider(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace Optarium::Account
