# shellcheck shell=bash
# For the script tests: what they read of a process, from /proc (a bare system may have no
# ps), and the wait for the report of the script under test.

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
