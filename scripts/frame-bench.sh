#!/usr/bin/env bash
# Frame pacing of the game's window loop on this machine's software renderer: 20 robots race
# on rabbithill with nothing drawn but the clear, uncapped and capped at 60 and 30 frames a
# second, SECONDS (default 60) each, in a 1280x720 window on an Xvfb display of its own.
# Prints one line of figures per run (see "rutmoor --help", --frame-bench).
#
# usage: scripts/frame-bench.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
seconds=${2:-60}
cmake --build "$build" --target rutmoor game_data > /dev/null
home=$(mktemp -d)
xvfb=$(mktemp -d)
trap 'rm -rf "$home"; "$root/cmake/xvfb.sh" stop "$xvfb"; rm -rf "$xvfb"' EXIT
mkdir -p "$home/Rutmoor"
printf 'video_mode=Windowed\nxres=1280\nyres=720\n' > "$home/Rutmoor/config"
"$root/cmake/xvfb.sh" start "$xvfb" > /dev/null
for cap in 0 60 30; do
    DISPLAY=$(cat "$xvfb/display") XDG_DATA_HOME=$home SDL_AUDIODRIVER=dummy \
        "$build/bin/rutmoor" --nosound --track rabbithill --frame-bench "$seconds" --lock-fps "$cap" |
        grep '^frame_bench'
done
