# Shared by the robot race scripts (sourced, not run): the build and track arguments, a
# game home configured for a robot race, and races run a few at a time.
#
# race_args BUILD_DIR TRACK ...   sets root, build and tracks (every shipped track by default)
#                                 and builds rutmoor-teach and its data through the shared
#                                 build's lock (NO_BUILD=1 runs BUILD_DIR/bin as it is)
# race_config HOME TRACK LAPS SKILL ROBOTS
#                                 writes HOME/Rutmoor/config: a race of LAPS laps at SKILL
#                                 (0 novice, 1 amateur, 2 expert) with ROBOTS robots;
#                                 with LINES_DIR set, the robots ride the lines files in
#                                 LINES_DIR/TRACK/ (as scripts/teach-lines.sh writes them) in
#                                 place of the shipped ones, so lines taught elsewhere are
#                                 raced without packing them into the shared build's data
# race_job COMMAND ...            runs COMMAND in the background, JOBS (default 2) at once;
#                                 `wait` after the last
race_skill_names=(Novice Amateur Expert)
race_running=0

race_args() {
    root=$(cd "$(dirname "$0")/.." && pwd)
    build=$(cd "${1:-$root/build}" && pwd)
    shift || true
    tracks=("$@")
    if [ ${#tracks[@]} -eq 0 ]; then
        tracks=(rabbithill ironbowl sandridge)
    fi
    [ "${NO_BUILD:-0}" = 1 ] || flock /tmp/rutmoor-build.lock cmake --build "$build" --target rutmoor-teach game_data > /dev/null
}

race_config() {
    local home=$1 track=$2 laps=$3 skill=$4 robots=$5 i
    mkdir -p "$home/Rutmoor"
    if [ -n "${LINES_DIR:-}" ]; then
        local f
        mkdir -p "$home/Rutmoor/$track"
        for f in "$LINES_DIR/$track"/lines_*.gz; do
            [ -e "$f" ] || continue
            gunzip -c "$f" > "$home/Rutmoor/$track/$(basename "$f" .gz)"
        done
    fi
    {
        printf 'track=%s\nlaps=%s\nminutes=0\nskill=%s\nrecord=No\n' "$track" "$laps" "${race_skill_names[$skill]}"
        for i in $(seq 0 39); do
            if [ "$i" -lt "$robots" ]; then printf 'slot%02d=Robot\n' "$i"; else printf 'slot%02d=Empty\n' "$i"; fi
        done
    } > "$home/Rutmoor/config"
}

race_job() {
    "$@" &
    race_running=$((race_running + 1))
    if [ "$race_running" -ge "${JOBS:-2}" ]; then
        wait -n || true
        race_running=$((race_running - 1))
    fi
}
