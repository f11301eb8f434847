#pragma once

#include <QUrl>

#include <functional>

namespace Optarium::Kit {

// Only web addresses with a host leave the application.
bool isOpenableLink(const QUrl &url);

// Opens a web address in the user's browser; anything else is refused (returns false).
// Goes through one replaceable opener so tests can see what would open.
bool openLink(const QUrl &url);

using LinkOpener = std::function<void(const QUrl &)>;
// Replaces the opener (empty restores the desktop's); returns the previous one.
LinkOpener setLinkOpener(LinkOpener opener);

} // namespace Optarium::Kit
