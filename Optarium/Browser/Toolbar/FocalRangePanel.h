#pragma once

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Optarium {

class CatalogStore;

// The focal chip's panel: a lowest and a highest focal length in millimetres, each written
// to the store's limits on every change of its text; "Clear" empties both fields, which
// removes both limits. The texts are read from the store each time the panel is built.
class FocalRangePanel final : public QWidget
{
    Q_OBJECT
public:
    // A limit from the typed text: a decimal number, with "," read as the decimal point,
    // white space around it and a trailing "mm" (any case, a space before it or not) ignored.
    // Anything else — empty, another unit, "nan", "inf", or a value too large to hold — is no
    // limit. No range check: zero, negatives and a minimum above the maximum stand as typed.
    static std::optional<double> parseFocalText(const QString &text);
    // Whether the text says what the filter uses: a limit, or no text at all.
    static bool isApplied(const QString &text);

    explicit FocalRangePanel(CatalogStore *store, QWidget *parent = nullptr);

    QLineEdit *minField() const { return m_min; }
    QLineEdit *maxField() const { return m_max; }
    QPushButton *clearButton() const { return m_clear; }
    // The line under the fields while a field holds text that is not applied.
    QLabel *notAppliedNote() const { return m_note; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void loadFocalTexts();
    void updateClear();
    // Marks a field whose text the filter cannot use: red text, a note, and the note as its
    // accessible description.
    void markApplied();

    CatalogStore *m_store;
    QLineEdit *m_min;
    QLineEdit *m_max;
    QPushButton *m_clear;
    QLabel *m_note;
};

} // namespace Optarium
