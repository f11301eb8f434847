#pragma once

#include <QLocale>
#include <QPointer>
#include <QScrollArea>
#include <QVariantMap>

#include <functional>
#include <optional>

class QLabel;
class QAbstractButton;

namespace LensBackend {
class SessionCoordinator;
}
namespace Optarium {
class CatalogStore;
}
namespace Optarium::Kit {
class QVSegmented;
class SpringAnimation;
class ViewSettings;
} // namespace Optarium::Kit

namespace Optarium::Shell {

// The values of the About rows.
struct AboutRows
{
    QString catalogVersion;
    QString asOf;
    QString manufacturers;
    QString series;
    QString lenses;
    QString appVersion;

    bool operator==(const AboutRows &) const = default;
};

// What the About rows read for the store as it is: "—" for what is missing, counts with
// the locale's digit grouping.
AboutRows aboutRows(const CatalogStore &store, const QVariantMap &info,
                    const QLocale &locale = QLocale());

// The settings window's form, 480 wide: the account section while signed in, "Appearance"
// and "Units" (written at the click, so every window follows at once) and the folding
// About section. The window takes the folded height; expanding About scrolls instead of
// growing it.
class SettingsView final : public QScrollArea
{
    Q_OBJECT

public:
    static constexpr int fixedWidth = 480;

    SettingsView(CatalogStore *store, LensBackend::SessionCoordinator *coordinator,
                 Kit::ViewSettings *settings, QVariantMap info,
                 std::function<void()> checkForUpdates, QWidget *parent = nullptr);
    ~SettingsView() override;

    bool isAboutExpanded() const { return m_aboutExpanded; }
    void setAboutExpanded(bool expanded);
    Kit::QVSegmented *segmented(const QString &key) const;

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshAbout();
    void fitWindow();
    void addSegmented(QWidget *section, const QString &title, const QString &key,
                      const QString &fallback, const QList<std::pair<QString, QString>> &items);

    QPointer<CatalogStore> m_store;
    Kit::ViewSettings *m_settings;
    QVariantMap m_info;
    QWidget *m_content;
    QWidget *m_aboutRows;
    QAbstractButton *m_aboutToggle;
    QWidget *m_chevron;
    QList<std::pair<QString, Kit::QVSegmented *>> m_segmented;
    QLabel *m_catalogVersion;
    QLabel *m_asOf;
    QLabel *m_manufacturers;
    QLabel *m_series;
    QLabel *m_lenses;
    bool m_aboutExpanded = false;
    std::optional<int> m_foldedHeight;
    Kit::SpringAnimation *m_turn;
    Kit::SpringAnimation *m_scroll;
};

} // namespace Optarium::Shell
