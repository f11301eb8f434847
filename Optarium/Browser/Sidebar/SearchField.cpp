/*
 * Keeps an editable draft in step with the store's query and shows a chip that switches the search
 * scope. Typing goes through draftChanged(), which restarts a single-shot timer whose timeout
 * writes the query; submit() and clear() stop that timer and write at once. In the other
 * direction, the store's queryChanged signal refreshes the draft, and its revisionChanged signal
 * rechecks whether the chip belongs on screen. updateChip() picks the chip's target and a spring
 * feeds placeChip(), which sets the holder's height and the chip's position and opacity together.
 */
#include "Optarium/Browser/Sidebar/SearchField.h"

#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Store/CatalogStore.h"

#include "Optarium/Kit/IconPressButton.h"
#include "Optarium/Kit/Icons.h"
#include "Optarium/Kit/Keyboard.h"
#include "Optarium/Kit/Motion.h"
#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/Spring.h"
#include "Optarium/Kit/Typography.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QTimer>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using Optarium::Kit::Color;

namespace Optarium {

namespace {

constexpr int chipHeight = 20;

QFont chipFont()
{
    return Kit::font(11, QFont::DemiBold);
}

QString chipText(bool everywhere)
{
    return everywhere ? QObject::tr("Everywhere") : QObject::tr("In filters");
}

// The rounded card behind the magnifier, the text and the clear button.
class SearchBox final : public QWidget
{
public:
    explicit SearchBox(QWidget *parent) : QWidget(parent) { setFixedHeight(30); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Kit::paintRoundedBox(p, rect(), 10, Kit::color(Color::Card),
                             Kit::color(Color::Border, 0.8));
        const qreal side = Kit::symbolSide(13);
        Kit::paintIcon(p, QRectF(10, (height() - side) / 2, side, side), u"magnifyingglass"_s,
                       Kit::color(Color::Fg3));
    }
    void changeEvent(QEvent *event) override
    {
        // The colours are looked up while painting, so a repaint is enough to follow a new
        // palette.
        if (event->type() == QEvent::PaletteChange)
            update();
        QWidget::changeEvent(event);
    }
};

// Blanks for the chip: spaces and tabs; a line break is content.
bool isBlankChar(QChar c)
{
    // A tab is a control character in Unicode, not a space separator, so it needs its own test.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

SearchScopeChip::SearchScopeChip(CatalogStore *store, QWidget *parent)
    : QAbstractButton(parent), m_store(store)
{
    setObjectName(u"searchScopeChip"_s);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setProperty(Kit::ownFocusRingProperty, true);
    setCursor(Qt::PointingHandCursor);
    // The click only writes to the store; the chip's look changes when the store's signal calls
    // refresh(), so a change made elsewhere takes the same path.
    connect(this, &QAbstractButton::clicked, this,
            [this] { m_store->setSearchEverywhere(!m_store->searchEverywhere()); });
    connect(store, &CatalogStore::searchEverywhereChanged, this, &SearchScopeChip::refresh);
    refresh();
}

bool SearchScopeChip::everywhere() const
{
    return m_store->searchEverywhere();
}

void SearchScopeChip::refresh()
{
    const bool on = everywhere();
    // The text is set before the resize below, because sizeHint() measures it. No layout manages
    // the chip, so it must resize itself when the wording changes.
    setText(chipText(on));
    Kit::setSpokenName(this, on ? tr("Searching everywhere") : tr("Searching within filters"));
    setToolTip(on ? tr("Searching the whole catalog \u2013 click to search only within your "
                       "filters")
                  : tr("Searching only within your filters \u2013 click to search the whole "
                       "catalog"));
    resize(sizeHint());
    update();
}

QSize SearchScopeChip::sizeHint() const
{
    const qreal symbol = Kit::symbolSide(10);
    const QFontMetricsF fm(chipFont());
    // Padding, symbol, gap, text, padding: a symbol of 12 and a text of 50.3 give 82.3, rounded up
    // to 83 so the text is not cut. paintEvent() uses the same insets, so change both together.
    return QSize(int(std::ceil(8 + symbol + 4 + fm.horizontalAdvance(text()) + 8)), chipHeight);
}

void SearchScopeChip::setReveal(qreal reveal)
{
    m_reveal = qBound(0.0, reveal, 1.0);
    update();
}

void SearchScopeChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_reveal);
    const bool on = everywhere();
    const Color tint = on ? Color::Indigo : Color::SphMark;
    const QRectF r(rect());
    Kit::paintRoundedBox(p, r, r.height() / 2, Kit::color(tint, 0.15), Kit::color(tint, 0.45));
    const qreal symbol = Kit::symbolSide(10);
    Kit::paintIcon(p, QRectF(8, (r.height() - symbol) / 2, symbol, symbol),
                   on ? u"globe"_s : u"line.3.horizontal.decrease"_s, Kit::color(tint),
                   QFont::Bold);
    p.setFont(chipFont());
    p.setPen(Kit::color(tint));
    p.drawText(r.adjusted(8 + symbol + 4, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    // Drawn over the finished chip with no fill, and faded with it by the opacity set above.
    if (hasFocus())
        Kit::paintRoundedBox(p, r, r.height() / 2, QColor(), Kit::color(Color::Indigo, 0.7));
}

SearchField::SearchField(CatalogStore *store, QWidget *parent)
    : QWidget(parent), m_store(store), m_box(new SearchBox(this)), m_editor(new QLineEdit(m_box)),
      m_clear(new Kit::IconPressButton(u"xmark.circle.fill"_s, 13, m_box)), m_chip(nullptr),
      m_chipHolder(new QWidget(this)),
      m_chipAnimation(new Kit::SpringAnimation(Kit::Spring{0.22, 0.85}, this)),
      m_pushTimer(new QTimer(this))
{
    setObjectName(u"searchField"_s);
    m_box->setObjectName(u"searchBox"_s);
    m_editor->setObjectName(u"searchEditor"_s);
    m_editor->setAccessibleName(tr("Search series or lenses"));
    m_editor->setPlaceholderText(tr("Search series or lenses"));
    m_editor->setFrame(false);
    m_editor->setFont(Kit::font(13));
    m_editor->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The box paints the field; a palette role rather than a style sheet, so the text colour
    // keeps following the appearance.
    QPalette editorPalette = m_editor->palette();
    editorPalette.setColor(QPalette::Base, Qt::transparent);
    m_editor->setPalette(editorPalette);
    auto *clear = static_cast<Kit::IconPressButton *>(m_clear);
    clear->setObjectName(u"searchClearButton"_s);
    clear->setFrameSize(QSize(16, 16));
    clear->setSymbolColor(Color::Fg3);
    clear->setAccessibleName(tr("Clear search"));
    clear->setToolTip(tr("Clear search"));
    clear->hide();

    auto *boxRow = new QHBoxLayout(m_box);
    const int symbol = int(std::ceil(Kit::symbolSide(13)));
    // Leaves room for the magnifier that SearchBox paints itself: its 10 inset, the symbol and a
    // gap of 6. The layout knows nothing of the symbol, so these numbers must match paintEvent().
    boxRow->setContentsMargins(10 + symbol + 6, 0, 10, 0);
    boxRow->setSpacing(6);
    boxRow->addWidget(m_editor, 1);
    boxRow->addWidget(m_clear);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    column->addWidget(m_box);
    // The chip slides in from under the field: its holder grows while the chip moves down
    // and fades in.
    m_chipHolder->setObjectName(u"searchScopeChipHolder"_s);
    // Created here rather than in the initialiser list because its parent, the holder, is declared
    // after it and so is initialised later.
    m_chip = new SearchScopeChip(store, m_chipHolder);
    m_chipHolder->hide();
    m_chipHolder->setFixedHeight(0);
    column->addWidget(m_chipHolder);
    connect(static_cast<Kit::SpringAnimation *>(m_chipAnimation), &QVariantAnimation::valueChanged,
            this, [this](const QVariant &v) { placeChip(v.toReal()); });

    m_pushTimer->setObjectName(u"searchPushTimer"_s);
    m_pushTimer->setSingleShot(true);
    m_pushTimer->setTimerType(Qt::PreciseTimer);
    m_pushTimer->setInterval(pushDelayMs);
    connect(m_pushTimer, &QTimer::timeout, this, [this] {
        // The draft may have been copied from the store in the first place, or the query may have
        // caught up meanwhile; then there is nothing to write.
        if (m_store->query() != m_pendingPush)
            m_store->setQuery(m_pendingPush);
    });

    // Filled before textChanged is connected, so the initial text does not start a push.
    m_editor->setText(store->query());
    connect(m_editor, &QLineEdit::textChanged, this, &SearchField::draftChanged);
    connect(m_editor, &QLineEdit::returnPressed, this, &SearchField::submit);
    connect(m_clear, &QAbstractButton::clicked, this, &SearchField::clear);
    connect(store, &CatalogStore::queryChanged, this, &SearchField::syncDraftFromText);
    connect(store, &CatalogStore::revisionChanged, this, &SearchField::updateChip);
    updateChip();
    m_clear->setVisible(!draft().isEmpty());
}

QString SearchField::draft() const
{
    return m_editor->text();
}

QRect SearchField::frameInWindow() const
{
    // Only the box is measured; the chip below it is not part of the frame.
    const QWidget *top = window();
    return QRect(m_box->mapTo(top, QPoint(0, 0)), m_box->size());
}

bool SearchField::showsScopeChip(const QString &draft, bool hasActiveFilters)
{
    // An empty draft counts as all blank, so it shows no chip. With a filter active, two spaces
    // show none either, while a space followed by a letter does.
    return hasActiveFilters && !std::all_of(draft.begin(), draft.end(), isBlankChar);
}

void SearchField::draftChanged()
{
    m_clear->setVisible(!draft().isEmpty());
    updateChip();
    m_pendingPush = draft();
    // Starting a running timer begins its delay again, so of several quick keystrokes only the
    // last draft is pushed.
    m_pushTimer->start();
}

void SearchField::submit()
{
    // A push left pending could later overwrite a query set elsewhere in the meantime.
    m_pushTimer->stop();
    m_store->setQuery(draft());
}

void SearchField::clear()
{
    m_editor->setText(QString());
    // Must follow setText(), which runs draftChanged() and starts the timer again when there was
    // text to remove.
    m_pushTimer->stop();
    m_store->setQuery(QString());
}

void SearchField::syncDraftFromText()
{
    // After a push from this field both are equal, and skipping setText() leaves the cursor where
    // the user has it. When they differ, setText() does start the timer, but its timeout finds the
    // query unchanged and writes nothing.
    if (m_store->query() != draft())
        m_editor->setText(m_store->query());
}

void SearchField::updateChip()
{
    const bool shows = showsScopeChip(draft(), m_store->hasActiveFilters());
    // Hidden from screen readers and clicks as soon as it starts to leave.
    m_chip->setVisible(shows);
    const qreal target = shows ? 1.0 : 0.0;
    auto *animation = static_cast<Kit::SpringAnimation *>(m_chipAnimation);
    // Nobody would see the spring while the field is hidden, so the chip is put straight into its
    // final state.
    if (!isVisible() || !Kit::animationsEnabled()) {
        animation->jumpTo(target);
        placeChip(target);
    } else if (target != m_chipReveal || animation->state() == QAbstractAnimation::Running) {
        // A running spring is sent on even if the reveal equals the target at this moment, since
        // it may just be passing through on its way elsewhere.
        animation->animateTo(target);
    }
}

void SearchField::placeChip(qreal reveal)
{
    m_chipReveal = reveal;
    const int height = m_chip->sizeHint().height();
    // The spring can overshoot; bounded, the holder never grows taller than the chip.
    const qreal shown = qBound(0.0, reveal, 1.0);
    // At a reveal of 0 the holder still shows if the chip is wanted, which updateChip() has
    // settled beforehand. Otherwise it is hidden, so the column drops the spacing above it too.
    m_chipHolder->setVisible(shown > 0.001 || m_chip->isVisibleTo(m_chipHolder));
    m_chipHolder->setFixedHeight(int(std::round(height * shown)));
    // The chip's lower edge stays level with the holder's. With a height of 20 and a reveal of
    // 0.25, the holder is 5 high and the chip sits at -15, so its bottom 5 pixels show.
    m_chip->setGeometry(4, int(std::round(-height * (1 - shown))), m_chip->sizeHint().width(),
                        height);
    m_chip->setReveal(shown);
}

} // namespace Optarium
