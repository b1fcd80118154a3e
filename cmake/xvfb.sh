#!/bin/sh
# The display the window tests run on: "start DIR" starts an Xvfb server of its own (24-bit,
# large enough for every window size the tests open) on a free display number and writes
# ":N" to DIR/display; "stop DIR" ends it. Nothing is left holding ctest's output pipes.
set -eu
dir=$2
case $1 in
start)
    mkdir -p "$dir"
    [ -f "$dir/pid" ] && kill "$(cat "$dir/pid")" 2>/dev/null || true
    rm -f "$dir/display" "$dir/display.fd" "$dir/pid"
    command -v Xvfb >/dev/null || { echo "Xvfb is not installed (scripts/install-deps.sh)" >&2; exit 1; }
    setsid Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset \
        3>"$dir/display.fd" </dev/null >"$dir/xvfb.log" 2>&1 &
    echo $! > "$dir/pid"
    i=0
    while [ ! -s "$dir/display.fd" ]; do
        i=$((i + 1))
        if [ $i -gt 200 ] || ! kill -0 "$(cat "$dir/pid")" 2>/dev/null; then
            echo "Xvfb did not start:" >&2
            cat "$dir/xvfb.log" >&2
            exit 1
        fi
        sleep 0.05
    done
    echo ":$(head -n 1 "$dir/display.fd")" > "$dir/display"
    echo "Xvfb on $(cat "$dir/display")"
    ;;
stop)
    if [ -f "$dir/pid" ]; then
        kill "$(cat "$dir/pid")" 2>/dev/null || true
        rm -f "$dir/pid" "$dir/display"
    fi
    ;;
*)
    echo "usage: xvfb.sh start|stop DIR" >&2
    exit 2
    ;;
esac
