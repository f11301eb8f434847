#pragma once

#include <QAbstractButton>
#include <QWidget>

class QLineEdit;
class QTimer;

namespace Optarium {

class CatalogStore;

// The scope chip under the search field: whether the search stays within the filters or
// covers the whole catalog. Reads and writes the store's search-everywhere.
class SearchScopeChip final : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SearchScopeChip(CatalogStore *store, QWidget *parent = nullptr);

    bool everywhere() const;
    QSize sizeHint() const override;
    // The chip fades as it slides in and out.
    void setReveal(qreal reveal);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    CatalogStore *m_store;
    qreal m_reveal = 1;
};

// The sidebar's search field. What is typed is a draft, pushed to the store's query 0.18 s
// after the last keystroke (a newer keystroke cancels the pending push), at once on Return
// and on Clear. A query changed elsewhere is copied into the draft without being written back.
class SearchField final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int pushDelayMs = 180;

    explicit SearchField(CatalogStore *store, QWidget *parent = nullptr);

    QString draft() const;
    QLineEdit *editor() const { return m_editor; }
    // The field box in the window's content coordinates (origin top left), for telling
    // clicks in the field from clicks elsewhere.
    QRect frameInWindow() const;

    // Whether the scope chip shows for this draft: blanks (not line breaks) trimmed from
    // both ends leave text, and some filter is active.
    static bool showsScopeChip(const QString &draft, bool hasActiveFilters);

    void submit();
    void clear();

private:
    void draftChanged();
    void syncDraftFromText();
    void updateChip();
    void placeChip(qreal reveal);

    CatalogStore *m_store;
    QWidget *m_box;
    QLineEdit *m_editor;
    QAbstractButton *m_clear;
    SearchScopeChip *m_chip;
    QWidget *m_chipHolder;
    QObject *m_chipAnimation;
    qreal m_chipReveal = 0;
    QTimer *m_pushTimer;
    QString m_pendingPush;
};

} // namespace Optarium
