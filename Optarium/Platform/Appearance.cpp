/*
 * Chooses light or dark from the stored theme and the desktop's colour scheme, and applies the
 * result to the application. The desktop's scheme comes from the settings portal over D-Bus, once
 * as a reply and then through change signals, and both end in setDesktopColorScheme. Theme changes
 * arrive through ViewSettings::changed. All of these lead to apply(), which acts only when the
 * resulting appearance differs from the last one applied.
 */
#include "Optarium/Platform/Appearance.h"

#include "Optarium/Kit/ViewSettings.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Platform {

namespace {

const QString kPortalService = u"org.freedesktop.portal.Desktop"_s;
const QString kPortalPath = u"/org/freedesktop/portal/desktop"_s;
const QString kSettingsInterface = u"org.freedesktop.portal.Settings"_s;
const QString kAppearanceGroup = u"org.freedesktop.appearance"_s;
const QString kColorSchemeKey = u"color-scheme"_s;

QVariant unwrap(QVariant value)
{
    // Read() answers a variant inside a variant; signals carry one level.
    for (int depth = 0; depth < 4; ++depth) {
        if (value.metaType() == QMetaType::fromType<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        else if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
            const auto argument = value.value<QDBusArgument>();
            // Anything but a variant gives an invalid value, which colorSchemeFromPortal turns
            // into nullopt.
            if (argument.currentType() != QDBusArgument::VariantType)
                return {};
            value = qdbus_cast<QDBusVariant>(argument).variant();
        } else
            break;
    }
    return value;
}

// Receives the portal's change signal (QtDBus connects signals to named slots only).
class PortalListener final : public QObject
{
    Q_OBJECT
public:
    PortalListener(std::function<void(const QVariant &)> onColorScheme, QObject *parent)
        : QObject(parent), m_onColorScheme(std::move(onColorScheme))
    {}

public Q_SLOTS:
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &value)
    {
        // The portal sends this signal for every setting, so other groups and keys are dropped
        // here.
        if (group == kAppearanceGroup && key == kColorSchemeKey)
            m_onColorScheme(QVariant::fromValue(value));
    }

private:
    std::function<void(const QVariant &)> m_onColorScheme;
};

} // namespace

std::optional<DesktopColorScheme> colorSchemeFromPortal(const QVariant &value)
{
    const QVariant plain = unwrap(value);
    const auto type = plain.metaType().id();
    // Only integer types are accepted; text such as "1" would otherwise convert and pass for a
    // scheme.
    if (type != QMetaType::UInt && type != QMetaType::Int && type != QMetaType::UChar &&
        type != QMetaType::ULongLong && type != QMetaType::LongLong)
        return std::nullopt;
    switch (plain.toLongLong()) {
    case 0:
        return DesktopColorScheme::NoPreference;
    case 1:
        return DesktopColorScheme::PreferDark;
    case 2:
        return DesktopColorScheme::PreferLight;
    default:
        return std::nullopt;
    }
}

Kit::Appearance appearanceFor(const QString &theme, std::optional<DesktopColorScheme> desktop)
{
    if (theme == u"light"_s)
        return Kit::Appearance::Light;
    if (theme == u"dark"_s)
        return Kit::Appearance::Dark;
    // An explicit theme has already won by now. An unknown scheme and NoPreference both compare
    // unequal to PreferDark and so give light.
    return desktop == DesktopColorScheme::PreferDark ? Kit::Appearance::Dark
                                                     : Kit::Appearance::Light;
}

AppearanceFollower::AppearanceFollower(Kit::ViewSettings *settings, QObject *parent)
    : QObject(parent), m_settings(settings)
{
    if (m_settings) {
        connect(m_settings, &Kit::ViewSettings::changed, this, [this](const QString &key) {
            if (key == themeKey)
                apply();
        });
    }
}

void AppearanceFollower::start()
{
    // Applies the stored theme at once, with light standing in for a desktop scheme not yet known;
    // the portal's answer may correct it later.
    startWithoutPortal();
    readPortal();
}

void AppearanceFollower::startWithoutPortal()
{
    apply();
}

void AppearanceFollower::setDesktopColorScheme(std::optional<DesktopColorScheme> scheme)
{
    m_desktop = scheme;
    apply();
}

Kit::Appearance AppearanceFollower::appearance() const
{
    const QString theme = m_settings ? m_settings->string(themeKey, u"system"_s) : QString();
    return appearanceFor(theme, m_desktop);
}

void AppearanceFollower::apply()
{
    const Kit::Appearance wanted = appearance();
    // With the theme fixed to dark, a desktop change to light still yields Dark and stops here,
    // without a repaint or a signal.
    if (m_applied == wanted)
        return;
    // Recorded before applying, so a nested call during the palette change finds nothing left to
    // do.
    m_applied = wanted;
    Kit::applyAppearance(wanted);
    Q_EMIT appearanceApplied(wanted);
}

void AppearanceFollower::readPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    auto *listener = new PortalListener(
        [this](const QVariant &value) { setDesktopColorScheme(colorSchemeFromPortal(value)); },
        this);
    // Subscribing before asking for the current value means a change made in between is not
    // missed.
    bus.connect(kPortalService, kPortalPath, kSettingsInterface, u"SettingChanged"_s, listener,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                       kSettingsInterface, u"Read"_s);
    call << kAppearanceGroup << kColorSchemeKey;
    // Asked without waiting: the first frame does not hang on a slow or absent portal.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *w;
                if (reply.isError())
                    return; // no portal: keep what is applied
                // The argument may still hold a nested variant, which colorSchemeFromPortal
                // unwraps. An unrecognised value clears the desktop scheme.
                setDesktopColorScheme(colorSchemeFromPortal(reply.argumentAt(0)));
            });
}

} // namespace Optarium::Platform

#include "Appearance.moc"
