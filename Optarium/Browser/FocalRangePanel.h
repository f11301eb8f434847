#pragma once

#include <QWidget>

#include <optional>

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
    // A limit from the typed text: a plain decimal number, with "," read as the decimal point.
    // Anything else — empty, a unit, any space before or after, "nan", "inf", or a value too
    // large to hold — is no limit. No range check: zero, negatives and a minimum above the
    // maximum stand as typed.
    static std::optional<double> parseFocalText(const QString &text);

    explicit FocalRangePanel(CatalogStore *store, QWidget *parent = nullptr);

    QLineEdit *minField() const { return m_min; }
    QLineEdit *maxField() const { return m_max; }
    QPushButton *clearButton() const { return m_clear; }

private:
    void loadFocalTexts();
    void updateClear();

    CatalogStore *m_store;
    QLineEdit *m_min;
    QLineEdit *m_max;
    QPushButton *m_clear;
};

} // namespace Optarium
