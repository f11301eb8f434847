#pragma once

#include <QString>

class QWidget;

namespace Optarium::Platform {

// Speaks a short message to screen-reader users ("Signed in", "3 lenses", …). Windows take
// one as a dependency so tests can record what would be said.
class Announcer
{
public:
    virtual ~Announcer() = default;
    // `window` is any widget of the window the message concerns; may be null.
    virtual void announce(const QString &message, QWidget *window) = 0;
};

// The live announcer: a notification that appears in the window, which screen readers speak.
class AccessibleAnnouncer final : public Announcer
{
public:
    void announce(const QString &message, QWidget *window) override;

    // The process's one live announcer.
    static Announcer *shared();
};

} // namespace Optarium::Platform
