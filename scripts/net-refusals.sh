#!/bin/sh
# Refusals over loopback: a wrong password and a client whose rabbithill has a changed file
# are turned away with their texts (exit status 4); a client whose server stops answering
# after the join leaves 20 s later (exit status 4); the server ends cleanly on SIGTERM.
# Environment: BIN (the build's bin directory).
set -u
BIN=${BIN:-$(dirname "$0")/../build/bin}
DIR=$(mktemp -d /tmp/net-refusals.XXXXXX)
mkdir -p "$DIR/server" "$DIR/pw" "$DIR/track/Rutmoor/rabbithill"
FAIL=0
XDG_DATA_HOME="$DIR/server" timeout 180 "$BIN/rutmoor-server" --listen 127.0.0.1 --port 0 \
    --password right --min-riders 5 >"$DIR/server.out" 2>"$DIR/server.err" &
SERVER=$!
PORT=
for i in $(seq 1 300); do
    PORT=$(sed -n 's/.* port \([0-9][0-9]*\),.*/\1/p' "$DIR/server.out")
    [ -n "$PORT" ] && break
    sleep 0.1
done
[ -n "$PORT" ] || { echo "the server did not start"; cat "$DIR/server.err"; exit 1; }

expect() {   # expect NAME STATUS TEXT -- command...
    name=$1 status=$2 text=$3; shift 4
    "$@" >"$DIR/$name.out" 2>"$DIR/$name.err"
    got=$?
    if [ "$got" != "$status" ] || ! cat "$DIR/$name.out" "$DIR/$name.err" | grep -qF "$text"; then
        echo "$name: status $got (want $status), text '$text' $(grep -cF "$text" "$DIR/$name.out" "$DIR/$name.err" | tr '\n' ' ')"
        tail -5 "$DIR/$name.out" "$DIR/$name.err"
        FAIL=1
    else
        echo "$name: as expected"
    fi
}
expect password 4 "Wrong password" -- env XDG_DATA_HOME="$DIR/pw" \
    "$BIN/rutmoor-sim" --connect "127.0.0.1:$PORT" --password wrong --max-seconds 20
# An empty statues file in the home hides the shipped one: the track loads, its digest differs.
: >"$DIR/track/Rutmoor/rabbithill/statues"
expect watcher 1 "stopped after" -- env XDG_DATA_HOME="$DIR/pw" \
    "$BIN/rutmoor-sim" --connect "127.0.0.1:$PORT" --password right --max-seconds 14
expect track 4 "Client track modified - does not match server's track (rabbithill)" -- \
    env XDG_DATA_HOME="$DIR/track" "$BIN/rutmoor-sim" --connect "127.0.0.1:$PORT" \
    --password right --max-seconds 20
# The server stops (SIGSTOP) once the client watches its warm-up: not a word comes back.
XDG_DATA_HOME="$DIR/pw" "$BIN/rutmoor-sim" --connect "127.0.0.1:$PORT" --password right \
    --max-seconds 90 >"$DIR/silent.out" 2>"$DIR/silent.err" &
CLIENT=$!
for i in $(seq 1 600); do
    grep -Eq '^server: [0-9]+ (laps|minutes)' "$DIR/silent.out" && break
    sleep 0.1
done
# The server itself, under its timeout.
RUNNING=$(ps -o pid= --ppid $SERVER | tr -d ' ')
kill -STOP $RUNNING
BEFORE=$(date +%s)
wait $CLIENT
got=$?
kill -CONT $RUNNING
took=$(($(date +%s) - BEFORE))
if [ $got != 4 ] || ! grep -qF "No word from server for 20 seconds - disconnected" "$DIR/silent.err"; then
    echo "silent: status $got (want 4) after $took s"; tail -5 "$DIR/silent.out" "$DIR/silent.err"; FAIL=1
else
    echo "silent: as expected, left $took s after the server stopped"
fi
kill -TERM $SERVER
wait $SERVER
got=$?
[ $got = 0 ] || { echo "the server ended with $got on SIGTERM"; FAIL=1; }
[ $FAIL = 0 ] && rm -rf "$DIR"
exit $FAIL
