#!/bin/sh
# The private keyring leaves nothing running: a daemonized gnome-keyring and a process that
# left its session are both gone once the command returns.
# Usage: private_keyring_cleanup_test.sh <with-private-keyring>
set -u
runner=$1
mark="sleep 97.$$"
for mode in --unlocked --locked --none; do
    sh "$runner" "$mode" sh -c '
        gnome-keyring-daemon --replace --components=secrets --daemonize </dev/null >/dev/null 2>&1
        setsid $1 &
        sleep 0.3' sh "$mark" 2>/dev/null
    rc=$?
    [ "$rc" -eq 0 ] || { echo "FAIL: $mode returned $rc"; exit 1; }
    sleep 0.3
    if pgrep -fx "$mark" >/dev/null; then
        echo "FAIL: $mode left a detached process running"
        pkill -fx "$mark"
        exit 1
    fi
done
# The command's own status still comes through.
sh "$runner" --none sh -c 'exit 7' 2>/dev/null
rc=$?
[ "$rc" -eq 7 ] || { echo "FAIL: status $rc instead of 7"; exit 1; }
echo "1 passed, 0 failed"
