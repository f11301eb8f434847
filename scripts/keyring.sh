# shellcheck shell=bash
# A throw-away Secret Service keyring on a private session bus, for scripts/run and
# scripts/test. Source it inside the private bus (dbus-run-session), then:
#   start_keyring PASSWORD
# The keyring's folder holds what the app stores (a signed-in session), so it never
# outlives the shell that made it: on exit, Ctrl+C or kill, its daemon is stopped and the
# folder removed. Only SIGKILL of that shell leaves it behind.

keyring_dir=""
keyring_pid=""

start_keyring() {
    keyring_dir="$(mktemp -d "${TMPDIR:-/tmp}/optarium-keyring.XXXXXXXX")"
    trap stop_keyring EXIT
    # Leaving through exit runs the EXIT trap; the status says which signal it was.
    trap 'exit 130' INT
    trap 'exit 143' TERM
    trap 'exit 129' HUP
    XDG_DATA_HOME="$keyring_dir" gnome-keyring-daemon --unlock --components=secrets \
        --daemonize >/dev/null <<<"$1" || return
    # Asked now: a Ctrl+C also ends the bus, and with it the way to ask.
    keyring_pid="$(keyring_daemon_pid)"
}

# The daemon that owns the Secret Service name on this bus.
keyring_daemon_pid() {
    dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets \
        2>/dev/null | awk '{ print $2 }'
}

stop_keyring() {
    [ -n "$keyring_dir" ] || return 0
    # Stopped first, so it cannot write into the folder while it is removed.
    if [ -n "$keyring_pid" ] && kill "$keyring_pid" 2>/dev/null; then
        for _ in $(seq 1 50); do
            kill -0 "$keyring_pid" 2>/dev/null || break
            sleep 0.1
        done
    fi
    rm -rf -- "$keyring_dir"
    keyring_dir=""
    keyring_pid=""
}
