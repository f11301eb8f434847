#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;

namespace Optarium::Shell {

// What a launch hands the running application so that the window it raises may take the
// keyboard: the launcher's startup notification (X11) or activation token (Wayland), and the
// X server's time of the launch, without which focus-stealing prevention (or, with no window
// manager, the X server itself) keeps the keyboard where it was.
struct Activation
{
    QByteArray startupId; // DESKTOP_STARTUP_ID
    QByteArray token;     // XDG_ACTIVATION_TOKEN
    quint32 userTime = 0; // X server time; 0 when unknown

    // The line a launch sends: "raise" and each known field as " key=value".
    QByteArray message() const;
    // A line as message() sends it; nothing for anything else (no "raise", a value with a
    // control character or more than 512 bytes, a time that is no number). A field of a
    // later version is passed over.
    static std::optional<Activation> parse(const QByteArray &line);

    bool operator==(const Activation &) const = default;
};

// One running application per keychain item: two processes over one session item would
// clear each other's session, so a second launch hands over to the running one, which brings
// a window forward, and exits. The name lives in the user's private runtime folder, so no
// other local user can claim it, and a launch hands over only to a process of its own user.
// Main thread.
class SingleInstance final : public QObject
{
    Q_OBJECT
public:
    using Raise = std::function<void(const Activation &)>;

    // The socket path for `key` in the user's private folder: $XDG_RUNTIME_DIR when it is
    // this user's own and closed to others, else "optarium-<uid>" in the temporary folder
    // (created closed if missing, else checked as it stands), or in /tmp when the temporary
    // folder's path is too long for a socket. The file name is shortened to fit
    // the platform's limit. Nothing, with the reason in `why`, when no folder will do.
    static std::optional<QString> socketPath(const QString &key, QString *why = nullptr);

    // Hands over to the running application for `key` (sending what `launch` returns, asked
    // only then), or, when none runs, listens and calls `raise` for each later launch. Null when
    // handed over. A launch that cannot claim the name says why once on standard error and runs on
    // alone. Two launches at once end with one listening; a name left by a process that died is
    // taken.
    static std::unique_ptr<SingleInstance>
    claim(const QString &key, const std::function<Activation()> &launch, Raise raise);

    ~SingleInstance() override;
    bool isListening() const;

private:
    explicit SingleInstance(Raise raise);
    void accept();

    QLocalServer *m_server;
    Raise m_raise;
    int m_lock = -1;
};

} // namespace Optarium::Shell
