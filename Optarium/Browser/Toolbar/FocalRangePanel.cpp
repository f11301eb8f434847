/*
 * Turns the text of two line edits into an optional lower and upper limit in the store. Each edit
 * is parsed and written at once, then both fields are marked again as applied or not. The store's
 * change signals lead back only to the Clear button's visibility, so a limit changed elsewhere
 * does not rewrite the texts of a panel already built.
 */
#include "Optarium/Browser/Toolbar/FocalRangePanel.h"

#include "Optarium/Browser/KitLabel.h"
#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/Typography.h"
#include "Optarium/Store/CatalogStore.h"

#include "core/Fmt.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using Optarium::Kit::Color;

namespace Optarium {

std::optional<double> FocalRangePanel::parseFocalText(const QString &text)
{
    QString number = text.trimmed();
    if (number.endsWith(u"mm"_s, Qt::CaseInsensitive)) {
        // Drops the two letters of the unit, then the space that may have stood before them: "50
        // mm" becomes "50 " and then "50". A text of "mm" alone ends up empty and gives no limit.
        number.chop(2);
        number = number.trimmed();
    }
    // Qt's parser reads "nan" and "inf"; neither is a number a user means here (a NaN limit
    // would hide every lens).
    if (number.isEmpty())
        return std::nullopt;
    number.replace(u',', u'.');
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool FocalRangePanel::isApplied(const QString &text)
{
    // parseFocalText returns nothing both for no text and for unreadable text, so the empty case
    // is tested apart; only the unreadable one counts as not applied.
    return text.trimmed().isEmpty() || parseFocalText(text).has_value();
}

FocalRangePanel::FocalRangePanel(CatalogStore *store, QWidget *parent)
    : QWidget(parent), m_store(store), m_min(new QLineEdit(this)), m_max(new QLineEdit(this)),
      m_clear(new QPushButton(tr("Clear"), this)),
      m_note(new KitLabel(tr("Not applied: type a number of millimetres."), Color::Fg2,
                          Kit::font(11), this))
{
    setObjectName(u"focalRangePanel"_s);
    setAccessibleName(tr("Focal length"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    // Ties the panel to its size hint, so it grows and shrinks as the note and the Clear button
    // come and go.
    column->setSizeConstraint(QLayout::SetFixedSize);

    QFont titleFont = Kit::font(10.5, QFont::DemiBold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    column->addWidget(new KitLabel(tr("FOCAL LENGTH (MM)"), Color::Fg3, titleFont, this));

    auto *fields = new QHBoxLayout;
    fields->setSpacing(6);
    const QFont mono = Kit::monoFont(12);
    for (auto [field, placeholder, name, label] :
         {std::tuple{m_min, tr("min"), u"focalMinField"_s, tr("Minimum focal length")},
          std::tuple{m_max, tr("max"), u"focalMaxField"_s, tr("Maximum focal length")}}) {
        field->setObjectName(name);
        field->setPlaceholderText(placeholder);
        field->setAccessibleName(label);
        field->setFont(mono);
        field->setFixedWidth(70);
        field->setClearButtonEnabled(false);
    }
    fields->addWidget(m_min);
    fields->addWidget(new KitLabel(u"–"_s, Color::Fg3, mono, this));
    fields->addWidget(m_max);
    // A wider panel (the note shows) leaves the fields where they are.
    fields->addStretch(1);
    column->addLayout(fields);
    m_note->setObjectName(u"focalNotAppliedNote"_s);
    m_note->hide();
    column->addWidget(m_note);

    m_clear->setObjectName(u"focalClearButton"_s);
    m_clear->setAccessibleName(tr("Clear"));
    // Inside a dialog an auto-default button can answer Enter pressed in a field, which would wipe
    // the limits just typed.
    m_clear->setAutoDefault(false);
    column->addWidget(m_clear, 0, Qt::AlignLeft);

    loadFocalTexts();
    // Connected after loading: showing the texts is not an edit.
    connect(m_min, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Typing "5", "50", "50x" sets 5, then 50, then no limit: an unreadable text removes the
        // earlier limit instead of keeping it.
        m_store->setFocalMin(parseFocalText(text));
        markApplied();
    });
    connect(m_max, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_store->setFocalMax(parseFocalText(text));
        markApplied();
    });
    connect(m_clear, &QPushButton::clicked, this, [this] {
        // The store is not touched here: each setText that changes a text runs the handler
        // connected above, which writes the empty limit and clears the marking.
        m_min->setText(QString());
        m_max->setText(QString());
    });
    connect(store, &CatalogStore::focalMinChanged, this, &FocalRangePanel::updateClear);
    connect(store, &CatalogStore::focalMaxChanged, this, &FocalRangePanel::updateClear);
    // The signals report later changes only, so the first state is set by hand.
    updateClear();
}

void FocalRangePanel::loadFocalTexts()
{
    const auto text = [](const std::optional<double> &limit) {
        return limit ? LensCore::Fmt::num(*limit, 2) : QString();
    };
    // Both texts are made before either limit is written back, so the second does not depend on
    // what the first write sets off.
    const QString minText = text(m_store->focalMin());
    const QString maxText = text(m_store->focalMax());
    m_min->setText(minText);
    m_max->setText(maxText);
    // Showing the texts counts as a change of each that is not empty: the limits go back
    // through the parser (rounded to what the field shows).
    if (!minText.isEmpty())
        m_store->setFocalMin(parseFocalText(minText));
    if (!maxText.isEmpty())
        m_store->setFocalMax(parseFocalText(maxText));
}

void FocalRangePanel::markApplied()
{
    bool any = false;
    for (QLineEdit *field : {m_min, m_max}) {
        const bool applied = isApplied(field->text());
        any = any || !applied;
        Kit::setSpokenDescription(field, applied ? QString() : m_note->text());
        // Only the roles set here are the field's own; the rest follow the window.
        QPalette palette;
        if (!applied) {
            // A colour set for one group leaves the others alone; without all three the red would
            // go when the window loses activation or the field is disabled.
            for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                palette.setColor(group, QPalette::Text, Kit::systemRed());
        }
        // For an applied text this palette sets no role at all, which takes an earlier red away
        // and lets the field inherit its colours again.
        field->setPalette(palette);
    }
    // One note serves both fields, so it stays until neither holds an unreadable text.
    m_note->setVisible(any);
}

// markApplied sets palettes on the fields, and their PaletteChange events go to the fields, not to
// the panel, so calling it from here does not loop.
void FocalRangePanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The red follows the appearance.
    if (event->type() == QEvent::PaletteChange)
        markApplied();
}

void FocalRangePanel::updateClear()
{
    // Judged by the store's limits, not by the texts: unreadable text alone sets no limit and does
    // not bring the button up.
    m_clear->setVisible(m_store->focalMin().has_value() || m_store->focalMax().has_value());
}

} // namespace Optarium
