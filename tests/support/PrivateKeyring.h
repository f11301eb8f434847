#pragma once

#include <QString>
#include <QtGlobal>

// Tests that write to a real Secret Service run only against the private, throw-away
// keyring that scripts/test starts (elsewhere they would use the user's own); in CI
// they must run.
inline bool privateKeyringAvailable()
{
    return qEnvironmentVariable("OPTARIUM_PRIVATE_KEYRING") == QStringLiteral("1") ||
           qEnvironmentVariable("CI") == QStringLiteral("true");
}
