#pragma once

#include "Optarium/Kit/Palette.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPalette>
#include <QString>

#include <functional>
#include <utility>

class QLabel;
class QWidget;

namespace Optarium::Account {

// Keeps palette roles of a widget on kit colours across appearance changes: the colours are
// set now and again after every palette change of the application.
void tint(QWidget *widget, QList<std::pair<QPalette::ColorRole, Kit::Color>> roles);
// The same for a colour that is not one of the kit's.
void tint(QWidget *widget, QPalette::ColorRole role, std::function<QColor()> color);

// A label in the kit's type and colour. Plain text unless told otherwise: what the account
// screens show comes from the server or the user as often as from us.
QLabel *makeLabel(const QString &text, const QFont &font, Kit::Color color,
                  QWidget *parent = nullptr);

} // namespace Optarium::Account

namespace Optarium::Account {

// The platform's system red, for destructive buttons and error lines.
QColor systemRed();

} // namespace Optarium::Account
