# shellcheck shell=bash
# For the script tests: what they read of a process, from /proc (a bare system may have no
# ps), waits for the states of the script under test, and the marks that find everything it
# started.

# The state letter of process $1 (R, S, T for stopped, Z...), empty when it is gone.
process_state() {
    local line state
    read -r line 2>/dev/null <"/proc/$1/stat" || return 0
    # After the command name, which may hold spaces.
    read -r state _ <<<"${line##*) }"
    echo "$state"
}

# Running or stopped, not only waiting to be reaped.
running() {
    local state
    state="$(process_state "$1")"
    [ -n "$state" ] && [ "$state" != Z ]
}

# Waits up to 10 s for the report $1 to be written (in full: it is moved into place); false
# when it was not.
await_report() {
    for _ in $(seq 1 100); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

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

# The pids of the processes whose environment holds $1 (NAME=VALUE): a test starts what it
# tests with such a mark, which everything started from there inherits, wherever it went
# (another group, another session, a terminal of its own). Zombies hold no environment.
marked_processes() {
    local file
    for file in $(grep -lzxF -- "$1" /proc/[0-9]*/environ 2>/dev/null || true); do
        file="${file#/proc/}"
        echo "${file%/environ}"
    done
}

# Ends with KILL every process marked $1, also one started meanwhile.
end_marked() {
    local pids
    for _ in $(seq 1 50); do
        pids="$(marked_processes "$1")"
        [ -n "$pids" ] || return 0
        # shellcheck disable=SC2086 # one pid a word
        kill -s KILL $pids 2>/dev/null || true
        sleep 0.1
    done
}

# What a process is, for a failure's message.
describe() {
    echo "$1 ($(process_state "$1")): $({ tr '\0' ' ' <"/proc/$1/cmdline"; } 2>/dev/null)"
}

# A test marks what it starts with "$mark_name=$mark", $mark naming the case at hand (empty
# between cases). end_mark ends what is left of the case. After ends_on_exit FOLDER, the
# test ends it and removes FOLDER when it exits, also by TERM, INT or HUP.
mark_name=""
mark=""
end_mark() {
    if [ -n "$mark" ]; then end_marked "$mark_name=$mark"; fi
    mark=""
}
ends_on_exit() {
    # shellcheck disable=SC2064 # the folder is meant to be expanded now
    trap "end_mark; rm -rf -- $(printf %q "$1")" EXIT
    trap 'exit 143' TERM
    trap 'exit 130' INT
    trap 'exit 129' HUP
}

# Process $1, a child of this shell that was sent signal $2, ends within 10 s with that
# signal's status, leaving nothing of the case's mark; otherwise `fail` (the test's own)
# says what went wrong, naming the process as $3.
expect_ended_by() {
    local status=0 expected pid
    expected=$((128 + $(kill -l "$2")))
    if ! await_end "$1" 100; then
        fail "$3 was still running 10 s after the kill"
        return
    fi
    wait "$1" || status=$?
    [ "$status" -eq "$expected" ] || fail "$3 exited with $status, not $expected"
    for pid in $(marked_processes "$mark_name=$mark"); do
        fail "process $(describe "$pid") is still there"
    done
}
