#!/bin/bash
# Measures how fast a headless race runs: the game's New Race of 40 expert robots over one lap
# (rutmoor-teach --game-race, demos off) on 1 and on 2 simulation threads, and checks that
# both give the same race. Prints one row per thread count: race seconds, wall seconds,
# processor seconds and race seconds per wall second (times real time). Run it on a quiet
# machine: the wall-clock figure is the one that counts.
#
# usage: [NO_BUILD=1] scripts/race-speed.sh [BUILD_DIR] [TRACK]   (default build/, rabbithill)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
track=${2:-rabbithill}
[ "${NO_BUILD:-0}" = 1 ] || flock /tmp/rutmoor-build.lock cmake --build "$build" --target rutmoor-teach game_data > /dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "| threads | race s | wall s | cpu s | x real time |"
echo "|---|---|---|---|---|"
for threads in 1 2; do
    home=$work/home$threads
    mkdir -p "$home/Rutmoor"
    {
        printf 'track=%s\nlaps=1\nminutes=0\nskill=Expert\nrecord=No\n' "$track"
        for i in $(seq 0 39); do printf 'slot%02d=Robot\n' "$i"; done
    } > "$home/Rutmoor/config"
    /usr/bin/time -f '%e %U %S' -o "$work/time$threads" env XDG_DATA_HOME="$home" \
        QZ_HOME="$build/bin" KOBU_OPTIONS="[sim-threads:$threads]" \
        "$build/bin/rutmoor-teach" --game-race 1500 > "$work/race$threads"
    race=$(awk '/^race over after/ { print $4 }' "$work/race$threads")
    read -r wall user sys < "$work/time$threads"
    awk -v t="$threads" -v r="$race" -v w="$wall" -v u="$user" -v s="$sys" \
        'BEGIN { printf "| %d | %.1f | %.1f | %.1f | %.1f |\n", t, r, w, u + s, r / w }'
done
if cmp -s "$work/race1" "$work/race2"; then
    echo "same race on 1 and 2 threads"
else
    echo "the races on 1 and 2 threads differ" >&2
    exit 1
fi
