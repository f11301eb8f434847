/*
 * Keeps chosen palette colours on widgets while the application's appearance changes. Both tint
 * overloads reduce their input to a list of roles paired with colour functions and hand it to a
 * Tint object, which applies it at once and again on each palette change that reaches the widget.
 * makeLabel builds its labels on the same mechanism.
 */
#include "Optarium/Account/AccountStyle.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace Optarium::Account {

namespace {

// The widget is its QObject parent, so the object needs no other owner and is deleted along with
// the widget it watches.
class Tint final : public QObject
{
public:
    Tint(QWidget *widget, QList<std::pair<QPalette::ColorRole, std::function<QColor()>>> roles)
        : QObject(widget), m_widget(widget), m_roles(std::move(roles))
    {
        widget->installEventFilter(this);
        apply();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && !m_applying &&
            (event->type() == QEvent::ApplicationPaletteChange ||
             event->type() == QEvent::PaletteChange))
            apply();
        return false;
    }

private:
    void apply()
    {
        QPalette palette = m_widget->palette();
        bool changed = false;
        // The functions are called anew on each pass, so they give the colours of the present
        // appearance. All three groups get the same value: a disabled or inactive widget keeps the
        // colour too.
        for (const auto &[role, color] : m_roles) {
            const QColor value = color();
            for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
                if (palette.color(group, role) != value) {
                    palette.setColor(group, role, value);
                    changed = true;
                }
            }
        }
        if (!changed)
            return;
        // Setting the palette sends a palette change of its own.
        m_applying = true;
        m_widget->setPalette(palette);
        m_applying = false;
    }

    QWidget *m_widget;
    QList<std::pair<QPalette::ColorRole, std::function<QColor()>>> m_roles;
    // True only during setPalette, whose palette change arrives before that call returns; it keeps
    // eventFilter from entering apply a second time.
    bool m_applying = false;
};

} // namespace

void tint(QWidget *widget, QList<std::pair<QPalette::ColorRole, Kit::Color>> roles)
{
    QList<std::pair<QPalette::ColorRole, std::function<QColor()>>> colors;
    for (const auto &[role, color] : roles)
        colors.append({role, [color = color] { return Kit::color(color); }});
    new Tint(widget, std::move(colors));
}

void tint(QWidget *widget, QPalette::ColorRole role, std::function<QColor()> color)
{
    new Tint(widget, {{role, std::move(color)}});
}

QLabel *makeLabel(const QString &text, const QFont &font, Kit::Color color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    tint(label, {{QPalette::WindowText, color}});
    return label;
}

} // namespace Optarium::Account

namespace Optarium::Account {

QColor systemRed()
{
    return Kit::systemRed();
}

} // namespace Optarium::Account
