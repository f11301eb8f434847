#pragma once

#include "core/RawManufacturer.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace Optarium {

class BrandRow;
class BrandRowStack;
class CatalogStore;
class CoalescedCall;
class OnScreenBrands;
class SearchField;
class SettingsGearButton;

namespace Kit {
class SpringAnimation;
}

// The brand sidebar's click rules, without pixels. `selection` absent means every brand,
// an empty set none.
struct BrandSelection
{
    using KeySet = QSet<QString>;
    using OptionalKeySet = std::optional<KeySet>;

    OptionalKeySet selection;
    bool checkboxes = false;
    std::optional<QString> anchor;
    KeySet anchorBase;

    // Writes S (absent when it names every brand of the catalog) and returns it; clears the
    // anchor unless asked to keep it.
    OptionalKeySet apply(const OptionalKeySet &s, bool keepAnchor, const KeySet &catalogBrands);
    // A single click on a brand row with the modifiers held at that moment: Shift extends
    // from the anchor, Ctrl toggles, checkbox mode toggles, otherwise the brand alone.
    void click(const QString &key, const QStringList &listedKeys, Qt::KeyboardModifiers modifiers,
               const KeySet &catalogBrands);

    bool operator==(const BrandSelection &) const = default;
};

// The left column: lockup and settings gear, the search field, and the brand list headed by
// "All brands", with lens counts under the other filters and marks for the brands whose
// rows are on screen in the series list. The selection is committed by the owner (it hears
// selectionChanged and writes the store a little later).
class BrandSidebar final : public QWidget
{
    Q_OBJECT
public:
    using KeySet = BrandSelection::KeySet;
    using OptionalKeySet = BrandSelection::OptionalKeySet;

    BrandSidebar(CatalogStore *store, OnScreenBrands *onScreen, QWidget *parent = nullptr);
    ~BrandSidebar() override;

    // The brands listed for these counts: those with lenses under the other filters, and
    // the selected ones even without.
    static QList<LensCore::RawManufacturer>
    listedBrands(const QList<LensCore::RawManufacturer> &brandList,
                 const QHash<QString, qint64> &counts, const OptionalKeySet &selection);
    // The brands marked as on screen: none while one brand or none is chosen, and none
    // while the series list is not shown.
    static KeySet marks(bool showsOnScreen, const OptionalKeySet &selection,
                        const KeySet &onScreen);
    // The listed index to scroll into view when the marks move from `before` to `now`: the
    // last marked one when the view moved down, else the first; none without marks.
    static std::optional<qsizetype> followIndex(const QStringList &listedKeys, const KeySet &now,
                                                const KeySet &before);

    // The selection; announced through selectionChanged only when a click changes it.
    const OptionalKeySet &selection() const { return m_state.selection; }
    // Sets the selection without announcing it (the owner's own value).
    void setSelection(const OptionalKeySet &selection);
    const BrandSelection &state() const { return m_state; }

    bool showsOnScreen() const { return m_showsOnScreen; }
    void setShowsOnScreen(bool shows);

    SearchField *searchField() const { return m_search; }
    QStringList listedKeys() const { return m_listedKeys; }
    KeySet shownMarks() const { return m_marks; }
    // The row of a brand key, or of "All brands" for an empty key.
    QWidget *rowFor(const QString &key) const;

    void setCheckboxes(bool on);
    void clickBrand(const QString &key, Qt::KeyboardModifiers modifiers);
    void selectAll();
    void selectNone();

Q_SIGNALS:
    void selectionChanged(const std::optional<QSet<QString>> &selection);
    void settingsRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void apply(const OptionalKeySet &selection, bool keepAnchor);
    void dropVanishedBrands();
    void scheduleRefresh();
    void refresh();
    void refreshMarks();
    void revealCheckboxes(qreal reveal);
    KeySet catalogBrands() const;

    CatalogStore *m_store;
    OnScreenBrands *m_onScreen;
    BrandSelection m_state;
    bool m_showsOnScreen = true;
    SettingsGearButton *m_gear;
    SearchField *m_search;
    QWidget *m_allNone;
    QWidget *m_checkboxButton;
    QScrollArea *m_scroll;
    QVBoxLayout *m_rows;
    BrandRow *m_allRow;
    BrandRowStack *m_rowStack;
    QHash<QString, BrandRow *> m_rowByKey;
    QStringList m_rowOrder;
    QStringList m_listedKeys;
    KeySet m_marks;
    Kit::SpringAnimation *m_scrollAnimation;
    Kit::SpringAnimation *m_checkAnimation;
    qreal m_checkReveal = 0;
    std::unique_ptr<CoalescedCall> m_refreshCall;
};

} // namespace Optarium
