#!/bin/sh
# A race of robot clients on our own server, over loopback only: N clients (default 16) ride
# LAPS laps (default 3) of TRACK (default rabbithill). Prints the server's CPU per client,
# bytes per second per client each way, state latency, client CPU and RSS, and checks that
# every rider finished and that the server's and every client's results files are equal,
# date aside. Environment: BIN (the build's bin directory), NET_RACE_DIR (work directory,
# default a fresh temporary one), NET_RACE_ARGS (extra client options for the first client,
# e.g. "--fake-lag 200 --fake-loss 10"), NET_RACE_SEND (a file the first client sends to
# the server, checked byte for byte in its "uploads/"), NET_RACE_TIMEOUT (seconds, default 900).
# The server's log and every client print a progress line every 30 s.
# Exit status 0 when every check passed.
set -u
N=${1:-16}
LAPS=${2:-3}
TRACK=${3:-rabbithill}
BIN=${BIN:-$(dirname "$0")/../build/bin}
TIMEOUT=${NET_RACE_TIMEOUT:-900}
DIR=${NET_RACE_DIR:-$(mktemp -d /tmp/net-race.XXXXXX)}
mkdir -p "$DIR/server"
echo "net-race: $N clients, $LAPS laps of $TRACK in $DIR"
BEGAN=$(date +%s)

XDG_DATA_HOME="$DIR/server" timeout "$TIMEOUT" "$BIN/rutmoor-server" --listen 127.0.0.1 --port 0 \
    --track "$TRACK" --laps "$LAPS" --min-riders "$N" --max-riders "$N" --races 1 \
    --gate-seconds 8 >"$DIR/server.out" 2>"$DIR/server.err" &
SERVER=$!
PORT=
for i in $(seq 1 300); do
    PORT=$(sed -n 's/.* port \([0-9][0-9]*\),.*/\1/p' "$DIR/server.out")
    [ -n "$PORT" ] && break
    kill -0 $SERVER 2>/dev/null || break
    sleep 0.1
done
if [ -z "$PORT" ]; then
    echo "net-race: the server did not start"; cat "$DIR/server.err"; exit 1
fi
PIDS=
for c in $(seq 1 "$N"); do
    # Each client's rider has its own name and number, read from the configuration in its
    # home, so the results rows say which client rode.
    mkdir -p "$DIR/c$c/Rutmoor"
    printf 'name=Client %d\nnumber=%d\n' "$c" "$c" >"$DIR/c$c/Rutmoor/config"
    EXTRA=
    if [ "$c" = 1 ]; then
        EXTRA=${NET_RACE_ARGS:-}
        if [ -n "${NET_RACE_SEND:-}" ]; then
            mkdir -p "$DIR/c1/Rutmoor/outgoing"
            cp "$NET_RACE_SEND" "$DIR/c1/Rutmoor/outgoing/"
            EXTRA="$EXTRA --send-file $(basename "$NET_RACE_SEND")"
        fi
    fi
    # shellcheck disable=SC2086
    XDG_DATA_HOME="$DIR/c$c" timeout "$TIMEOUT" "$BIN/rutmoor-sim" --connect "127.0.0.1:$PORT" \
        --max-seconds "$TIMEOUT" $EXTRA >"$DIR/c$c.out" 2>"$DIR/c$c.err" &
    PIDS="$PIDS $!"
done
FAIL=0
for p in $PIDS; do
    wait "$p" || FAIL=1
done
wait $SERVER || FAIL=1
[ $FAIL = 0 ] || echo "net-race: a client or the server failed"
echo "net-race: took $(($(date +%s) - BEGAN)) s (progress lines: $DIR/server/Rutmoor/lastlog.txt and $DIR/c*.out)"

strip_date() { sed 's/|Date=[0-9]*//' "$1"; }
SERVER_RESULTS="$DIR/server/Rutmoor/results.txt"
if [ ! -f "$SERVER_RESULTS" ]; then
    echo "net-race: the server wrote no results"; FAIL=1
else
    FINISHERS=$(grep -c '^ *[^ ]* | ' "$SERVER_RESULTS")
    FINISHERS=$((FINISHERS - 1))
    echo "net-race: $FINISHERS of $N riders in the server's results"
    [ "$FINISHERS" = "$N" ] || FAIL=1
    for c in $(seq 1 "$N"); do
        if ! strip_date "$DIR/c$c/Rutmoor/results.txt" 2>/dev/null | cmp -s - "$(mktemp)" &&
           [ "$(strip_date "$DIR/c$c/Rutmoor/results.txt" 2>/dev/null)" = "$(strip_date "$SERVER_RESULTS")" ]; then
            :
        else
            echo "net-race: client $c's results differ from the server's"; FAIL=1
        fi
    done
fi
if [ -n "${NET_RACE_SEND:-}" ]; then
    if cmp -s "$NET_RACE_SEND" "$DIR/server/Rutmoor/uploads/$(basename "$NET_RACE_SEND")"; then
        echo "net-race: $(basename "$NET_RACE_SEND") reached the server's uploads byte for byte"
    else
        echo "net-race: the sent file did not arrive whole"; FAIL=1
    fi
fi
# The figures.
grep 'rutmoor-server: ran' "$DIR/server.out" | sed "s/$/ ($N clients)/"
awk -v n="$N" '/rutmoor-server: ran/ { for (i = 1; i <= NF; i++) if ($i ~ /ms\/s\)/) { v = $(i-1); gsub(/\(/, "", v); printf "server cpu per client: %.2f ms/s\n", v / n } }' "$DIR/server.out"
cat "$DIR"/c*.out | awk '/^traffic:/ { s += $3; r += $6; c += $9; if ($12 > rss) rss = $12; n++ }
    END { if (n) printf "per client: sent %.0f B/s, received %.0f B/s, cpu %.1f ms/s, max rss %d KiB\n", s / n, r / n, c / n, rss }'
MEDIAN=$(sed -n 's/^latency:.* median \([0-9-]*\) steps.*/\1/p' "$DIR"/c*.out | sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }')
P99=$(sed -n 's/^latency:.* percentile \([0-9-]*\) steps.*/\1/p' "$DIR"/c*.out | sort -n | tail -1)
[ -n "$MEDIAN" ] && echo "state latency: median of the clients' medians $MEDIAN steps, worst 99th percentile $P99 steps"
[ $FAIL = 0 ] && echo "net-race: passed" || echo "net-race: FAILED"
exit $FAIL
