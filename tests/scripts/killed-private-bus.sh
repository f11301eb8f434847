#!/usr/bin/env bash
# A script that runs under a private bus with a throw-away keyring, as scripts/run and
# scripts/test do (run_in_group, dbus-run-session, start_keyring), is killed by its pid with
# TERM, INT and HUP in turn. Each time, by the time the script has ended, the process it ran
# (a stand-in for the app or the tests), the bus, the keyring daemon and the shell that owns
# the keyring have stopped and the keyring's folder is gone. Exit 77 (skipped) without the
# tools.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
# shellcheck source=scripts/keyring.sh
source "$root/scripts/keyring.sh"
# shellcheck source=tests/scripts/support.sh
source "$root/tests/scripts/support.sh"

# The script under test: the private bus in a group of its own, as the scripts start it.
if [ "${1:-}" = --script ]; then
    run_in_group env -u DBUS_SESSION_BUS_ADDRESS dbus-run-session -- "$0" --inside "$2"
    exit
fi
# Inside the bus: the keyring, then the stand-in for the app or the tests in the foreground.
# The report names the keyring's folder and the pids of the keyring daemon, the bus, this
# shell and the stand-in.
if [ "${1:-}" = --inside ]; then
    start_keyring test
    bus="$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID \
        string:org.freedesktop.DBus | awk '{ print $2 }')"
    echo "$keyring_dir $keyring_pid $bus $$" >"$2.tmp"
    bash -c 'echo "$$" >>"$0.tmp" && mv "$0.tmp" "$0" && exec sleep 600' "$2"
    exit
fi

for tool in dbus-run-session dbus-send gnome-keyring-daemon; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/optarium-killed-bus.XXXXXXXX")"
trap 'rm -rf -- "$work"' EXIT
failures=0
fail() { echo "FAIL ($signal): $*"; failures=$((failures + 1)); }

for signal in TERM INT HUP; do
    report="$work/$signal.report"
    set -m # its own group, as a script started from a terminal has; INT is not ignored
    TMPDIR="$work" "$0" --script "$report" &
    script=$!
    set +m
    if ! await_report "$report"; then
        fail "the stand-in did not start"
        kill -s KILL -- "-$script" 2>/dev/null || true
        continue
    fi
    {
        read -r folder keyring bus owner
        read -r standin
    } <"$report"
    [ -d "$folder" ] || fail "no keyring folder at $folder"

    kill -s "$signal" "$script"
    status=0
    wait "$script" || status=$?
    case "$signal" in
    TERM) expected=143 ;;
    INT) expected=130 ;;
    HUP) expected=129 ;;
    esac
    [ "$status" -eq "$expected" ] || fail "the script exited with $status, not $expected"
    [ ! -e "$folder" ] || fail "the keyring folder $folder is still there"
    for pid in "$keyring" "$bus" "$owner" "$standin"; do
        if running "$pid"; then
            fail "process $pid is still running: $(tr '\0' ' ' <"/proc/$pid/cmdline")"
            kill -s KILL "$pid" 2>/dev/null || true
        fi
    done
    rm -rf -- "$folder"
done

leftovers="$(find "$work" -maxdepth 1 -name 'optarium-keyring.*')"
[ -z "$leftovers" ] || { echo "FAIL: keyring folders left: $leftovers"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ] && echo "every signal stopped everything and removed the keyring"
exit $((failures > 0))
