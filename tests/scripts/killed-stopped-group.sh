#!/usr/bin/env bash
# A script that runs its work with run_in_group, as scripts/run and scripts/test do, is
# killed by its pid with TERM while a process of that group is stopped: the group's leader
# or another member, by STOP, or the leader by a write to the terminal under `stty tostop`
# (in a terminal of its own from `script`). Each time the script ends within a few seconds,
# with the signal's status, and no process of the group is left.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
# shellcheck source=scripts/keyring.sh
source "$root/scripts/keyring.sh"
# shellcheck source=tests/scripts/support.sh
source "$root/tests/scripts/support.sh"

# The script under test. Its work: a leader and a member. The report names the script, the
# leader and the member. The leader ends only once its member has, as dbus-run-session does;
# with --talk, it stands for the app instead, which a TERM ends at once, and writes to the
# terminal until it is stopped for it.
if [ "${1:-}" = --script ]; then
    talk="${3:-}"
    # shellcheck disable=SC2016 # expanded by the inner shell
    run_in_group bash -c '
        sleep 600 &
        member=$!
        echo "$1 $$ $member" >"$0.tmp" && mv "$0.tmp" "$0"
        if [ "$2" = --talk ]; then
            while :; do echo "talking"; sleep 0.1; done
        fi
        trap "wait $member; exit 143" TERM
        wait' "$2" "$$" "$talk"
    exit
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/optarium-stopped-group.XXXXXXXX")"
trap 'rm -rf -- "$work"' EXIT
failures=0
fail() { echo "FAIL ($case): $*"; failures=$((failures + 1)); }

# Waits up to $2 tenths of a second for process $1 to be stopped.
await_stopped() {
    for _ in $(seq 1 "$2"); do
        [ "$(process_state "$1")" = T ] && return 0
        sleep 0.1
    done
    return 1
}
# Waits up to $2 tenths of a second for process $1 to end.
await_end() {
    for _ in $(seq 1 "$2"); do
        running "$1" || return 0
        sleep 0.1
    done
    return 1
}

for case in stoppedLeader stoppedMember terminalStop; do
    if [ "$case" = terminalStop ] && ! command -v script >/dev/null; then
        echo "skipped ($case): script (bsdutils) is missing"
        continue
    fi
    report="$work/$case.report"
    set -m # its own group, as a script started from a terminal has
    if [ "$case" = terminalStop ]; then
        # A terminal of its own, whose foreground is the script: its work, in a group of its
        # own, is stopped as soon as it writes to it.
        script -qec "stty tostop; exec bash '$0' --script '$report' --talk" /dev/null \
            </dev/null >/dev/null 2>&1 &
    else
        bash "$0" --script "$report" &
    fi
    outer=$!
    set +m
    if ! await_report "$report"; then
        fail "the work did not start"
        kill -s KILL -- "-$outer" 2>/dev/null || true
        continue
    fi
    read -r script leader member <"$report"

    case "$case" in
    stoppedLeader) kill -s STOP "$leader" ;;
    stoppedMember) kill -s STOP "$member" ;;
    esac
    stopped="$leader"
    [ "$case" = stoppedMember ] && stopped="$member"
    await_stopped "$stopped" 50 || fail "process $stopped was not stopped"

    kill -s TERM "$script"
    # Promptly: within 5 s, well before the 15 s the script gives a group that does not end.
    if await_end "$script" 50; then
        # `script` passes on the status of what it ran.
        status=0
        wait "$outer" || status=$?
        [ "$status" -eq 143 ] || fail "the script exited with $status, not 143"
    else
        fail "the script was still running 5 s after the kill"
    fi
    for pid in "$leader" "$member"; do
        if running "$pid"; then
            fail "process $pid is still there ($(process_state "$pid")): $(tr '\0' ' ' <"/proc/$pid/cmdline")"
        fi
    done
    # What is left of a failed case.
    kill -s KILL -- "-$outer" "-$leader" 2>/dev/null || true
    wait "$outer" 2>/dev/null || true
done

[ "$failures" -eq 0 ] && echo "every kill ended the script and its stopped group at once"
exit $((failures > 0))
