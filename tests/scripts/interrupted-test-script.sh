#!/usr/bin/env bash
# scripts/test is killed by its pid with TERM, INT or HUP while it configures, builds or runs
# the backend's tests. Each time it ends within a few seconds, with the signal's status, and
# none of what it started is left. cmake and npm are stand-ins found first on PATH; the
# build's stand-in runs the real ninja, which starts each of its commands in a group of its
# own, as it does the compilers.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
# shellcheck source=tests/scripts/support.sh
source "$root/tests/scripts/support.sh"

command -v ninja >/dev/null || { echo "skipped: ninja is missing"; exit 77; }

work="$(mktemp -d "${TMPDIR:-/tmp}/optarium-interrupted-test.XXXXXXXX")"
mark_name=OPTARIUM_INTERRUPTED_TEST_SCRIPT
ends_on_exit "$work"

# The stand-ins: the step named by OPTARIUM_HUNG_STEP runs until it is stopped, with a line
# in OPTARIUM_HUNG_STARTED for each of its commands that runs; the other steps pass. Their
# commands run in the foreground, as cmake's and npm's do: a background job of a shell
# without job control ignores INT.
mkdir "$work/bin"
cat >"$work/bin/cmake" <<'STANDIN'
#!/usr/bin/env bash
set -eu
if [ "$1" != --build ]; then
    [ "$OPTARIUM_HUNG_STEP" = configure ] || exit 0
    echo started >>"$OPTARIUM_HUNG_STARTED"
    sleep 600
fi
[ "$OPTARIUM_HUNG_STEP" = build ] || exit 0
mkdir -p "$2"
cat >"$2/build.ninja" <<NINJA
rule hang
  command = echo started >>'$OPTARIUM_HUNG_STARTED' && exec sleep 600
build a: hang
build b: hang
build c: hang
NINJA
ninja -C "$2" -j 3 >/dev/null
STANDIN
cat >"$work/bin/npm" <<'STANDIN'
#!/usr/bin/env bash
set -eu
[ "$OPTARIUM_HUNG_STEP" = npm ] || exit 0
echo started >>"$OPTARIUM_HUNG_STARTED"
sleep 600
STANDIN
chmod +x "$work/bin/cmake" "$work/bin/npm"

failures=0
fail() { echo "FAIL ($step, $signal): $*"; failures=$((failures + 1)); }

# Waits up to 30 s for $1 to hold $2 lines.
await_lines() {
    for _ in $(seq 1 300); do
        [ -f "$1" ] && [ "$(wc -l <"$1")" -ge "$2" ] && return 0
        sleep 0.1
    done
    return 1
}

for row in "configure 1" "build 3" "npm 1"; do
    read -r step processes <<<"$row"
    for signal in TERM INT HUP; do
        mark="$work/$step-$signal"
        started="$mark.started"
        set -m # its own group, as a script started from a terminal has; INT is not ignored
        # Phases of its own are not added to a CI run's.
        OPTARIUM_INTERRUPTED_TEST_SCRIPT="$mark" OPTARIUM_HUNG_STEP="$step" \
            OPTARIUM_HUNG_STARTED="$started" OPTARIUM_BUILD_DIR="$work/build" \
            PATH="$work/bin:$PATH" env -u OPTARIUM_PHASES bash "$root/scripts/test" \
            >"$mark.log" 2>&1 &
        script=$!
        set +m
        if ! await_lines "$started" "$processes"; then
            fail "the step did not start: $(cat "$mark.log")"
            end_mark
            wait "$script" 2>/dev/null || true
            continue
        fi

        kill -s "$signal" "$script"
        expect_ended_by "$script" "$signal" "the script"
        end_mark
        wait "$script" 2>/dev/null || true
    done
done

[ "$failures" -eq 0 ] && echo "every kill ended the script and its step at once"
exit $((failures > 0))
