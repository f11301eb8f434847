#!/usr/bin/env bash
# killed-stopped-group.sh is itself interrupted, with TERM, INT or HUP by its pid, while the
# stand-in for the app in its `stty tostop` case is stopped by its terminal. Each time it
# ends within a few seconds, with the signal's status, and none of what it started is left.
#   interrupted-stopped-group-test.sh TALKER
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
# shellcheck source=tests/scripts/support.sh
source "$root/tests/scripts/support.sh"

talker="${1:?usage: $0 TALKER}"
command -v script >/dev/null || { echo "skipped: script (bsdutils) is missing"; exit 77; }
work="$(mktemp -d "${TMPDIR:-/tmp}/optarium-interrupted-stopped.XXXXXXXX")"
mark_name=OPTARIUM_INTERRUPTED_STOPPED_GROUP
ends_on_exit "$work"

# The talker it is given first stops the test (OPTARIUM_TESTER), which so stays in that
# case, before it can kill the script it tests: where it is then is known.
cat >"$work/talker" <<'TALKER'
#!/usr/bin/env bash
kill -s STOP "$OPTARIUM_TESTER"
exec "$OPTARIUM_TALKER"
TALKER
chmod +x "$work/talker"

failures=0
fail() { echo "FAIL ($case, $signal): $*"; failures=$((failures + 1)); }

# Waits up to 30 s for the report of case $2 of the test run whose TMPDIR is $1; prints it.
await_case() {
    local report
    for _ in $(seq 1 300); do
        for report in "$1"/optarium-stopped-group.*/"$2.report"; do
            [ -s "$report" ] && cat "$report" && return 0
        done
        sleep 0.1
    done
    return 1
}

case=terminalStop
for signal in TERM INT HUP; do
    mark="$work/$signal"
    mkdir "$mark"
    set -m # its own group, as a test started from a terminal has; INT is not ignored
    # shellcheck disable=SC2016 # expanded by the inner shell, whose pid the test keeps
    OPTARIUM_INTERRUPTED_STOPPED_GROUP="$mark" TMPDIR="$mark" OPTARIUM_TALKER="$talker" \
        bash -c 'OPTARIUM_TESTER=$$ exec bash "$0" "$1"' \
        "$root/tests/scripts/killed-stopped-group.sh" "$work/talker" >"$mark.log" 2>&1 &
    test=$!
    set +m
    if ! report="$(await_case "$mark" "$case")"; then
        fail "the case did not start: $(cat "$mark.log")"
        end_mark
        wait "$test" 2>/dev/null || true
        continue
    fi
    read -r _ leader _ <<<"$report"
    await_stopped "$test" 100 || fail "the test $(describe "$test") was not held"
    await_stopped "$leader" 100 || fail "the leader $(describe "$leader") was not stopped"

    kill -s "$signal" "$test"
    kill -s CONT "$test"
    expect_ended_by "$test" "$signal" "the test"
    end_mark
    wait "$test" 2>/dev/null || true
done

[ "$failures" -eq 0 ] && echo "every interrupted test ended what it started"
exit $((failures > 0))
