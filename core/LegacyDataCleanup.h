#pragma once

#include "core/UserDefaults.h"

#include <QString>

namespace LensCore {

// Removes, once per user-defaults domain, what earlier versions left behind:
// two old catalog files in the application's own data folder and the old
// unscoped notice. Runs at start-up before any other service; reports nothing.
namespace LegacyDataCleanup {

// The application's own data folder: "Optarium" in the generic data location.
QString applicationDataFolder();

void run(UserDefaults &defaults);

} // namespace LegacyDataCleanup

} // namespace LensCore
