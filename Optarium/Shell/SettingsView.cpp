/*
 * Builds the settings form and keeps it in step with two sources: the view settings behind the
 * segmented controls and the catalog store behind the About rows. A choice is written to the
 * settings, and a change signalled by them sets the control again; each store signal refreshes the
 * About texts. Folded, the form decides the window's height through sizeHint and fitWindow.
 * Expanded, the height is pinned and the new rows are scrolled to instead, once the chevron's turn
 * has finished. Hiding the view folds it again.
 */
#include "Optarium/Shell/SettingsView.h"

#include "Optarium/Account/AccountSection.h"
#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/Icons.h"
#include "Optarium/Kit/Motion.h"
#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/QVButton.h"
#include "Optarium/Kit/QVSegmented.h"
#include "Optarium/Kit/Spring.h"
#include "Optarium/Kit/Typography.h"
#include "Optarium/Kit/ViewSettings.h"
#include "Optarium/Shell/AboutWindow.h"
#include "Optarium/Shell/InfoDictionary.h"
#include "Optarium/Store/CatalogStore.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Shell {

// Missing values become a dash, but the lens count is taken from the loaded list and so reads "0"
// when that is empty. Numbers are grouped by the locale: 1234 lenses read "1,234" in US English.
AboutRows aboutRows(const CatalogStore &store, const QVariantMap &info, const QLocale &locale)
{
    const QString none = u"—"_s;
    const auto &counts = store.counts();
    return {store.catalogVersion().value_or(none),
            store.asOf(),
            counts ? locale.toString(qlonglong(counts->manufacturers)) : none,
            counts ? locale.toString(qlonglong(counts->series)) : none,
            locale.toString(qlonglong(store.lenses().size())),
            infoString(info, shortVersionKey, none)};
}

namespace {

// A grouped-form section: a caption over a qvCard box of rows.
class Section final : public QWidget
{
public:
    Section(const QString &title, QWidget *parent) : QWidget(parent)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        if (!title.isEmpty()) {
            auto *caption = new QLabel(title, this);
            caption->setTextFormat(Qt::PlainText);
            caption->setFont(Kit::font(13, QFont::DemiBold));
            caption->setContentsMargins(10, 0, 0, 0);
            caption->setForegroundRole(QPalette::PlaceholderText);
            Kit::setAccessibleRole(caption, QAccessible::Heading);
            column->addWidget(caption);
        }
        m_card = new QWidget(this);
        m_rows = new QVBoxLayout(m_card);
        m_rows->setContentsMargins(12, 8, 12, 8);
        m_rows->setSpacing(8);
        column->addWidget(m_card);
    }

    QVBoxLayout *rows() const { return m_rows; }

    // Takes over the value widget by making it a child of the card. An accessible name the widget
    // already has is kept; otherwise the title becomes its name.
    void addRow(const QString &title, QWidget *value)
    {
        auto *row = new QHBoxLayout;
        auto *label = new QLabel(title, m_card);
        label->setTextFormat(Qt::PlainText);
        label->setFont(Kit::font(13));
        // A long title wraps beside its 250-wide control rather than widen the form.
        label->setWordWrap(true);
        label->setMinimumWidth(80);
        row->addWidget(label, 1);
        value->setParent(m_card);
        row->addWidget(value);
        // The title labels its control: a reader reads it with the control, and not as loose
        // text of the window when the window opens or comes back.
        label->setBuddy(value);
        value->setAccessibleName(value->accessibleName().isEmpty() ? title
                                                                   : value->accessibleName());
        m_rows->addLayout(row);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The box is painted here, behind the card, because the card is a plain widget that only
        // supplies the geometry and holds the rows.
        QPainter painter(this);
        Kit::paintRoundedBox(painter, QRectF(m_card->geometry()), 8, Kit::color(Kit::Color::Card),
                             Kit::color(Kit::Color::Border));
    }

private:
    QWidget *m_card;
    QVBoxLayout *m_rows;
};

// "About" across the whole row with its chevron, which turns a quarter while expanded.
class AboutToggle final : public QAbstractButton
{
public:
    explicit AboutToggle(QWidget *parent) : QAbstractButton(parent)
    {
        setText(u"About"_s);
        setAccessibleName(u"About"_s);
        setFont(Kit::font(13, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Called for each step of the turn animation. Positive angles turn clockwise, so the
    // right-pointing chevron points down at 90.
    void setAngle(qreal angle)
    {
        m_angle = angle;
        update();
    }
    qreal angle() const { return m_angle; }

    // The vertical size policy is Fixed, so this height is the one the row gets: a font 16 high
    // gives a row of 24.
    QSize sizeHint() const override { return {200, fontMetrics().height() + 8}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The chevron fills x 0 to 10, as its centre works out at 16 - 16 + 5 = 5. The text below
        // starts at 10 + 8 = 18, leaving a gap of 8.
        const qreal side = 10;
        // The chevron sits 16 points left of the text's edge, in the form's margin.
        const QPointF centre(16 - 16 + side / 2, height() / 2.0);
        painter.save();
        painter.translate(centre);
        painter.rotate(m_angle);
        Kit::paintIcon(painter, QRectF(-side / 2, -side / 2, side, side), u"chevron.right"_s,
                       Kit::color(Kit::Color::Fg2), QFont::Bold);
        painter.restore();
        painter.setPen(Kit::color(Kit::Color::Fg2));
        painter.setFont(font());
        painter.drawText(rect().adjusted(int(side) + 8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         text());
    }

private:
    qreal m_angle = 0;
};

QLabel *valueLabel(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Kit::font(13));
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

} // namespace

// The store, the coordinator and the settings may each be null: the About values then stay blank,
// the account section is left out, or the controls show their fallbacks and save nothing. The
// pointers are not owned and must outlive the view.
SettingsView::SettingsView(CatalogStore *store, LensBackend::SessionCoordinator *coordinator,
                           Kit::ViewSettings *settings, QVariantMap info,
                           std::function<void()> checkForUpdates, QWidget *parent)
    : QScrollArea(parent), m_store(store), m_settings(settings), m_info(std::move(info)),
      m_turn(new Kit::SpringAnimation(Kit::Spring{0.3, 0.85}, this)),
      m_scroll(new Kit::SpringAnimation(Kit::Spring{0.25, 0.85}, this))
{
    setObjectName(u"settings.view"_s);
    setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which is what makes long row titles wrap; with the
    // horizontal scroll bar off, anything wider would be out of reach.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFixedWidth(fixedWidth);

    m_content = new QWidget;
    m_content->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);

    if (coordinator)
        column->addWidget(new Account::AccountSection(coordinator, m_content));

    auto *appearance = new Section(u"Appearance"_s, m_content);
    addSegmented(appearance, u"Theme"_s, u"theme"_s, u"system"_s,
                 {{u"system"_s, u"System"_s}, {u"light"_s, u"Light"_s}, {u"dark"_s, u"Dark"_s}});
    column->addWidget(appearance);

    auto *units = new Section(u"Units"_s, m_content);
    // In each pair the first text is the stored value and the second the label, so choosing
    // "Imperial" stores "ft" under "unitDist". Changing a first text would orphan choices already
    // saved.
    addSegmented(units, u"Close focus"_s, u"unitDist"_s, u"both"_s,
                 {{u"m"_s, u"Metric"_s}, {u"ft"_s, u"Imperial"_s}, {u"both"_s, u"Both"_s}});
    addSegmented(units, u"Weight"_s, u"unitWeight"_s, u"kg"_s,
                 {{u"kg"_s, u"kg"_s}, {u"lb"_s, u"lb"_s}, {u"both"_s, u"Both"_s}});
    addSegmented(units, u"Length, front Ø, image circle"_s, u"unitDim"_s, u"mm"_s,
                 {{u"mm"_s, u"mm"_s}, {u"in"_s, u"inch"_s}, {u"both"_s, u"Both"_s}});
    column->addWidget(units);

    auto *about = new QWidget(m_content);
    auto *aboutColumn = new QVBoxLayout(about);
    aboutColumn->setContentsMargins(0, 0, 0, 0);
    aboutColumn->setSpacing(6);
    auto *toggle = new AboutToggle(about);
    toggle->setObjectName(u"settings.about.toggle"_s);
    Kit::setAccessibleExpanded(toggle, false);
    m_aboutToggle = toggle;
    m_chevron = toggle;
    aboutColumn->addWidget(toggle);
    connect(toggle, &QAbstractButton::clicked, this,
            [this] { setAboutExpanded(!m_aboutExpanded); });

    // The section has no caption, since the toggle above serves as its heading, and it is hidden
    // as a whole when About is folded.
    auto *rows = new Section(QString(), about);
    m_aboutRows = rows;
    auto *header = new AboutHeader(Qt::AlignLeft, rows);
    header->setContentsMargins(0, 2, 0, 2);
    rows->rows()->addWidget(header);
    m_catalogVersion = valueLabel(u"settings.about.catalogVersion"_s, rows);
    rows->addRow(u"Catalog version"_s, m_catalogVersion);
    m_asOf = valueLabel(QString(), rows);
    rows->addRow(u"Catalog data as of"_s, m_asOf);
    m_manufacturers = valueLabel(u"settings.about.manufacturers"_s, rows);
    rows->addRow(u"Manufacturers"_s, m_manufacturers);
    m_series = valueLabel(u"settings.about.series"_s, rows);
    rows->addRow(u"Series"_s, m_series);
    m_lenses = valueLabel(u"settings.about.lenses"_s, rows);
    rows->addRow(u"Lenses"_s, m_lenses);
    // A row takes a single value widget, so the version text and the button share a container. The
    // version is set once here, as it comes from the fixed info map and not from the store.
    auto *version = new QWidget(rows);
    auto *versionRow = new QHBoxLayout(version);
    versionRow->setContentsMargins(0, 0, 0, 0);
    versionRow->setSpacing(10);
    QLabel *versionText = valueLabel(u"settings.about.appVersion"_s, version);
    versionText->setText(infoString(m_info, shortVersionKey, u"—"_s));
    versionRow->addWidget(versionText);
    auto *check = new Kit::QVButton(u"Check for Updates…"_s, version);
    check->setObjectName(u"settings.about.checkForUpdates"_s);
    check->setAccessibleName(u"Check for Updates…"_s);
    // The callback may be empty, in which case a click does nothing.
    connect(check, &QPushButton::clicked, this, [checkForUpdates] {
        if (checkForUpdates)
            checkForUpdates();
    });
    versionRow->addWidget(check);
    version->setAccessibleName(u"App version"_s);
    rows->addRow(u"App version"_s, version);
    rows->hide();
    aboutColumn->addWidget(rows);
    column->addWidget(about);
    column->addStretch(1);
    setWidget(m_content);
    m_content->installEventFilter(this);

    connect(m_turn, &QVariantAnimation::valueChanged, this,
            [toggle](const QVariant &value) { toggle->setAngle(value.toReal()); });
    m_turn->jumpTo(0.0);
    // Once the turn lands on an expanded section, its header moves to the top.
    connect(m_turn, &QAbstractAnimation::finished, this, [this] {
        // The signal also arrives after folding, when there is nothing to scroll to.
        if (!m_aboutExpanded)
            return;
        m_content->layout()->activate();
        // The scroll range follows the new rows only once the area has laid out again.
        QEvent relayout(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(this, &relayout);
        // The About block's top is the goal, but the bar cannot pass its maximum: with the block
        // at y 420 and a maximum of 180, the target is 180. Read before the relayout, the maximum
        // would still be that of the folded form.
        const int target = qMin(verticalScrollBar()->maximum(), m_aboutToggle->parentWidget()->y());
        // The scroll starts from where the user has left the bar, not from where an earlier
        // animation ended.
        m_scroll->jumpTo(qreal(verticalScrollBar()->value()));
        m_scroll->animateTo(qreal(target));
    });
    connect(m_scroll, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        verticalScrollBar()->setValue(qRound(value.toReal()));
    });

    if (store) {
        // The loop needs all four signals to have the same type, so one with other parameters has
        // to be connected separately.
        for (auto signal : {&CatalogStore::catalogVersionChanged, &CatalogStore::asOfChanged,
                            &CatalogStore::countsChanged, &CatalogStore::lensesChanged})
            connect(store, signal, this, &SettingsView::refreshAbout);
    }
    refreshAbout();
}

SettingsView::~SettingsView() = default;

// The section must be a Section, since the cast below is unchecked; it is passed as a QWidget
// because that class is local to this source. The key serves as settings key, as object name after
// "settings." and as the lookup name for segmented().
void SettingsView::addSegmented(QWidget *section, const QString &title, const QString &key,
                                const QString &fallback,
                                const QList<std::pair<QString, QString>> &items)
{
    QList<Kit::QVSegmented::Item> choices;
    for (const auto &[value, label] : items)
        choices.append({value, label, QString(), QString(), std::nullopt});
    auto *control = new Kit::QVSegmented(
        choices, m_settings ? m_settings->string(key, fallback) : fallback, 0, false);
    control->setObjectName(u"settings."_s + key);
    control->setAccessibleName(title);
    control->setFixedWidth(250);
    if (m_settings) {
        Kit::ViewSettings *settings = m_settings;
        control->setWriter(settings, [settings, key](const QVariant &value) {
            settings->setValue(key, value.toString());
        });
        // This keeps the control right when the value is changed elsewhere. Other keys are
        // ignored, and a removed value reads as the fallback. The control is the context object,
        // so the connection ends with it.
        connect(settings, &Kit::ViewSettings::changed, control,
                [control, settings, key, fallback](const QString &changed) {
                    if (changed == key)
                        control->setSelection(settings->string(key, fallback));
                });
    }
    static_cast<Section *>(section)->addRow(title, control);
    m_segmented.append({key, control});
}

// Gives null for a key that addSegmented was never called with.
Kit::QVSegmented *SettingsView::segmented(const QString &key) const
{
    for (const auto &[name, control] : m_segmented)
        if (name == key)
            return control;
    return nullptr;
}

void SettingsView::refreshAbout()
{
    if (!m_store)
        return;
    const AboutRows rows = aboutRows(*m_store, m_info);
    m_catalogVersion->setText(rows.catalogVersion);
    m_asOf->setText(rows.asOf);
    m_manufacturers->setText(rows.manufacturers);
    m_series->setText(rows.series);
    m_lenses->setText(rows.lenses);
    // addRow has made the row title the label's accessible name, so the value itself has to reach
    // a screen reader as the description. It is set again on every refresh to match the new text.
    for (QLabel *label : {m_catalogVersion, m_asOf, m_manufacturers, m_series, m_lenses})
        Kit::setSpokenDescription(label, label->text());
}

QSize SettingsView::sizeHint() const
{
    // A wrapped label's height depends on the width it gets; the size hint alone assumes a
    // width of its own, which can leave a line or a fallback font's taller glyphs scrolled.
    const int contentWidth = fixedWidth - frameWidth() * 2;
    // The -1 loses in the maximum below when the height does not depend on the width. Otherwise
    // the taller figure wins: a hint of 500 and a wrapped height of 516 give 516, plus the frame.
    const int forWidth =
        m_content->hasHeightForWidth() ? m_content->heightForWidth(contentWidth) : -1;
    const int content = std::max(m_content->sizeHint().height(), forWidth);
    // While About is expanded the remembered folded height is reported, so a layout pass does not
    // grow the window by the new rows.
    const int height = m_foldedHeight.value_or(content + frameWidth() * 2);
    return {fixedWidth, height};
}

void SettingsView::setAboutExpanded(bool expanded)
{
    if (expanded == m_aboutExpanded)
        return;
    // The height is recorded before the rows are shown, as it must be that of the folded form.
    // Pinning it also stops the surrounding layout from resizing the view.
    if (expanded) {
        // The window keeps the folded height; the new rows scroll into view instead.
        m_foldedHeight = height();
        setFixedHeight(height());
    }
    // Set before the rows change visibility, because the layout request that follows leads to
    // fitWindow, which goes by this flag.
    m_aboutExpanded = expanded;
    m_aboutRows->setVisible(expanded);
    Kit::setAccessibleExpanded(m_aboutToggle, expanded);
    if (!expanded) {
        // setFixedHeight has set both limits, so both are lifted, and the remembered height is
        // dropped so that sizeHint measures the content again.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        m_foldedHeight.reset();
    }
    m_turn->animateTo(expanded ? 90.0 : 0.0);
    // Without animations the handler connected in the constructor is still needed to scroll to the
    // rows, so the signal is sent by hand.
    if (!Kit::animationsEnabled())
        Q_EMIT m_turn->finished();
}

void SettingsView::fitWindow()
{
    // The window takes the folded form's height. Expanded, the form scrolls instead.
    if (m_aboutExpanded)
        return;
    // The parent layout may hold an older size hint; it has to be marked stale before the window
    // adjusts to it.
    updateGeometry();
    QWidget *top = window();
    // When the view is its own window there is no outer window to fit, and a hidden one is fitted
    // later from showEvent.
    if (top != this && top->isVisible())
        top->adjustSize();
}

bool SettingsView::eventFilter(QObject *watched, QEvent *event)
{
    // It follows the account section coming and going while the window is open.
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        fitWindow();
    // The base class must see the event too, since QScrollArea watches its content widget to
    // update the scroll bars.
    return QScrollArea::eventFilter(watched, event);
}

void SettingsView::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    // A sign-in or sign-out while the window was closed changed the form; the window is
    // about to be mapped, so it opens at the new height.
    fitWindow();
}

void SettingsView::hideEvent(QHideEvent *event)
{
    // The window always opens with About folded.
    setAboutExpanded(false);
    QScrollArea::hideEvent(event);
}

} // namespace Optarium::Shell
