# shellcheck shell=bash
# A throw-away Secret Service keyring on a private session bus, for scripts/run and
# scripts/test. Source it inside the private bus (dbus-run-session), then:
#   start_keyring PASSWORD
# The keyring's folder holds what the app stores (a signed-in session), so it never
# outlives the shell that made it: on exit, Ctrl+C or kill, its daemon is stopped and the
# folder removed. Only SIGKILL of that shell leaves it behind.
# The scripts start the private bus with run_in_group (below), so that a kill of the
# script's own pid reaches that shell too, not only a Ctrl+C in its terminal.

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
    # Asked now: a Ctrl+C also ends the bus, and with it the way to ask. The daemon takes
    # its name on the bus a moment after its start returns.
    for _ in $(seq 1 50); do
        keyring_pid="$(keyring_daemon_pid)" || true
        [ -n "$keyring_pid" ] && break
        sleep 0.1
    done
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

# Runs "$@" in a process group of its own and returns its status. TERM, INT and HUP sent to
# this shell go on to the whole group, as a Ctrl+C in a terminal reaches every process of
# the foreground group: a kill of the script's pid stops what it started (the app or the
# tests, the private bus, the shell that owns the keyring and removes its folder). HUP goes
# on as TERM, since the bus daemon takes a HUP as an order to reload, not to stop. The
# shell then waits for the group to end and exits with the signal's status.
run_in_group() {
    local leader status=0
    # A group of its own; in it, unlike in a background job without job control, INT is
    # not ignored.
    set -m
    "$@" &
    leader=$!
    set +m
    # shellcheck disable=SC2064 # the leader's pid is meant to be expanded now
    {
        trap "end_group $leader INT 130" INT
        trap "end_group $leader TERM 143" TERM
        trap "end_group $leader TERM 129" HUP
    }
    wait "$leader" || status=$?
    trap - INT TERM HUP
    return "$status"
}

# Sends signal $2 to the group led by $1, waits until it has ended and exits with $3.
end_group() {
    local members pid state deadline=$((SECONDS + 15))
    kill -s "$2" -- "-$1" 2>/dev/null || true
    # A stopped process (one that wrote to the terminal under `stty tostop`, or got STOP)
    # takes the signal only once it runs again.
    kill -s CONT -- "-$1" 2>/dev/null || true
    # The group ends on its own, the keyring's owner after removing the folder (its daemon
    # gets 5 s to stop). None of it is stopped after the CONT: one found stopped ran and was
    # stopped again before it could act on the signal, as the app is when its TERM handler
    # (SA_RESTART) resumes the write the terminal stopped. It would never end: KILL it.
    while [ "$SECONDS" -lt "$deadline" ]; do
        members="$(group_processes "$1")"
        [ -n "$members" ] || break
        while read -r pid state; do
            if [ "$state" = T ]; then kill -s KILL "$pid" 2>/dev/null || true; fi
        done <<<"$members"
        sleep 0.1
    done
    # One that ignores the signal is not waited for forever.
    if group_alive "$1"; then kill -s KILL -- "-$1" 2>/dev/null || true; fi
    wait "$1" 2>/dev/null || true
    exit "$3"
}

# The pid and state letter of each process of group $1 that is still running or stopped,
# not only waiting to be reaped, one a line (read from /proc: a bare system may have no ps).
group_processes() {
    local file line state group
    for file in /proc/[0-9]*/stat; do
        read -r line 2>/dev/null <"$file" || continue
        # After the command name, which may hold spaces: state, parent, group. Taken apart
        # in place: this runs for every process, again and again while a group ends.
        line="${line##*) }"
        state="${line%% *}"
        line="${line#* * }"
        group="${line%% *}"
        if [ "$group" = "$1" ] && [ "$state" != Z ]; then
            file="${file#/proc/}"
            echo "${file%/stat} $state"
        fi
    done
}

# Whether a process of group $1 is still running or stopped.
group_alive() {
    [ -n "$(group_processes "$1")" ]
}
