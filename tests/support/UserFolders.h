#pragma once

#include <QByteArray>
#include <QTemporaryDir>

#include <cstdlib>

// Tests must never touch the user's real files: every per-user location
// (settings, data, cache) points into a throw-away folder for the whole run.
inline void isolateUserFolders(const QTemporaryDir &home)
{
    const QByteArray root = home.path().toUtf8();
    ::setenv("HOME", root.constData(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/.config").constData(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/.local/share").constData(), 1);
    ::setenv("XDG_CACHE_HOME", (root + "/.cache").constData(), 1);
    ::setenv("XDG_STATE_HOME", (root + "/.local/state").constData(), 1);
}
