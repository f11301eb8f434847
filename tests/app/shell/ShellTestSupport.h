/*
 * Gives a test all that an application keeps outside itself, in a temporary folder and in memory,
 * so that tests do not touch the user's settings or one another's. The options hand out shared
 * stores and pointers into this object, so it must stay in place and outlive the application built
 * from them.
 */
#pragma once

#include "Optarium/Kit/AppUpdater.h"
#include "Optarium/Shell/Application.h"
#include "backend/session/InMemorySecureStore.h"
#include "core/UserDefaults.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

// One installation of the application for a test: its own folder, settings file, keychain
// (in memory), update state and a clock the test moves.
struct ShellInstallation
{
    ShellInstallation()
        : defaults(std::make_shared<LensCore::SettingsUserDefaults>(
              folder.filePath(QStringLiteral("defaults.ini")))),
          keychain(std::make_shared<LensBackend::InMemorySecureStore>()),
          now(QDateTime::currentDateTimeUtc())
    {}

    static QVariantMap info(const QString &backendURL, const QString &feedURL = {})
    {
        QVariantMap map{{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.0.0")},
                        {QStringLiteral("CFBundleVersion"), QStringLiteral("7")},
                        {QStringLiteral("QVUpdateFeedURL"), feedURL}};
        // With an empty address the key is left out altogether, while the feed's key is present
        // even when its value is empty.
        if (!backendURL.isEmpty())
            map.insert(QStringLiteral("QVBackendBaseURL"), backendURL);
        return map;
    }

    // Options made twice share the same settings, keychain and data folder, so a second
    // application finds what the first one stored.
    Optarium::Shell::ApplicationOptions options(const QVariantMap &infoDictionary)
    {
        Optarium::Shell::ApplicationOptions o;
        o.info = infoDictionary;
        o.defaults = defaults;
        o.secureStore = keychain;
        o.applicationSupport = folder.filePath(QStringLiteral("data"));
        // Reads `now` at each call, so a test moves the application's time by assigning to it.
        o.clock = [this] { return now; };
        o.updater = &updater;
        o.followDesktopAppearance = false;
        return o;
    }

    QTemporaryDir folder;
    std::shared_ptr<LensCore::SettingsUserDefaults> defaults;
    std::shared_ptr<LensBackend::InMemorySecureStore> keychain;
    Optarium::Kit::AppUpdater updater;
    QDateTime now;
};
