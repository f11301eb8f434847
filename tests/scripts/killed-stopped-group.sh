#!/usr/bin/env bash
# A script that runs its work with run_in_group, as scripts/run and scripts/test do, is
# killed by its pid with TERM while a process of that group is stopped: the group's leader
# or another member, by STOP, or the leader by a write to the terminal under `stty tostop`
# (in a terminal of its own from `script`). There the leader stands for the app: TALKER, a
# program that takes TERM as the app does, with a handler that resumes the stopped write.
# Each time the script ends within a few seconds, with the signal's status, and no process
# of the group is left. Interrupted, this test first ends what it started.
#   killed-stopped-group.sh TALKER
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
# shellcheck source=scripts/keyring.sh
source "$root/scripts/keyring.sh"
# shellcheck source=tests/scripts/support.sh
source "$root/tests/scripts/support.sh"

# The script under test. Its work: a leader and a member. The report names the script, the
# leader and the member. The leader ends only once its member has, as dbus-run-session does;
# given a talker, it becomes the talker instead.
if [ "${1:-}" = --script ]; then
    # shellcheck disable=SC2016 # expanded by the inner shell
    run_in_group bash -c '
        sleep 600 &
        member=$!
        echo "$1 $$ $member" >"$0.tmp" && mv "$0.tmp" "$0"
        if [ -n "$2" ]; then exec "$2"; fi
        trap "wait $member; exit 143" TERM
        wait' "$2" "$$" "${3:-}"
    exit
fi

talker="${1:?usage: $0 TALKER}"
work="$(mktemp -d "${TMPDIR:-/tmp}/optarium-stopped-group.XXXXXXXX")"
# Each case's processes carry its mark; an interrupted run ends them before it goes.
mark_name=OPTARIUM_STOPPED_GROUP_CASE
ends_on_exit "$work"
failures=0
fail() { echo "FAIL ($case): $*"; failures=$((failures + 1)); }

for case in stoppedLeader stoppedMember terminalStop; do
    if [ "$case" = terminalStop ] && ! command -v script >/dev/null; then
        echo "skipped ($case): script (bsdutils) is missing"
        continue
    fi
    report="$work/$case.report"
    mark="$work/$case"
    set -m # its own group, as a script started from a terminal has
    if [ "$case" = terminalStop ]; then
        # A terminal of its own, whose foreground is the script: its work, in a group of its
        # own, is stopped as soon as it writes to it.
        OPTARIUM_STOPPED_GROUP_CASE="$mark" script -qec \
            "stty tostop; exec bash '$0' --script '$report' '$talker'" /dev/null \
            </dev/null >/dev/null 2>&1 &
    else
        OPTARIUM_STOPPED_GROUP_CASE="$mark" bash "$0" --script "$report" &
    fi
    outer=$!
    set +m
    if ! await_report "$report"; then
        fail "the work did not start"
        end_mark
        wait "$outer" 2>/dev/null || true
        continue
    fi
    read -r script leader member <"$report"

    case "$case" in
    stoppedLeader) kill -s STOP "$leader" ;;
    stoppedMember) kill -s STOP "$member" ;;
    esac
    stopped="$leader"
    [ "$case" = stoppedMember ] && stopped="$member"
    await_stopped "$stopped" 100 || fail "process $stopped was not stopped"

    kill -s TERM "$script"
    # Promptly: within 10 s, before the 15 s the script gives a group that does not end.
    if await_end "$script" 100; then
        # `script` passes on the status of what it ran.
        status=0
        wait "$outer" || status=$?
        [ "$status" -eq 143 ] || fail "the script exited with $status, not 143"
    else
        fail "the script was still running 10 s after the kill"
    fi
    for pid in "$leader" "$member"; do
        if running "$pid"; then fail "process $(describe "$pid") is still there"; fi
    done
    # What is left of a failed case.
    end_mark
    wait "$outer" 2>/dev/null || true
done

[ "$failures" -eq 0 ] && echo "every kill ended the script and its stopped group at once"
exit $((failures > 0))
