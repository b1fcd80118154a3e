#!/bin/bash
# A full grid of robots: on every shipped track, a one-lap "New Race" of 40 robots (the
# roster's mixed personalities) at one skill, run by the game's reset sequence and step driver
# (rutmoor-teach --game-race --events, headless), to show whether any robot is stranded. Prints
# one row per race: robots that finished the lap, the winner's and the slowest robot's time
# and their ratio (a robot without a lap counts at the race limit), the longest spell of
# pushed riding and the longest spell of careful riding (pushed time in it included, a spell
# still under way at the end counted to the end) of any robot.
#
# usage: scripts/race-field.sh [BUILD_DIR] [TRACK ...]   (default build/, every track)
# SKILL (default 1, amateur; 0 novice, 2 expert), ROBOTS (default 40), LIMIT (race limit in
# simulated seconds, default 900), SEEDS ("0 1" rides each race once per seed: another roster
# order and start), JOBS (default 2) races at once; NO_BUILD=1 runs BUILD_DIR/bin as it is.
set -euo pipefail
. "$(dirname "$0")/race-common.sh"
race_args "$@"
skill=${SKILL:-1}
robots=${ROBOTS:-40}
limit=${LIMIT:-900}
read -r -a seeds <<< "${SEEDS:-0}"
out=${OUT:-$(mktemp -d)}
mkdir -p "$out"

race() {
    local track=$1 seed=$2 home
    home=$(mktemp -d)
    race_config "$home" "$track" 1 "$skill" "$robots"
    XDG_DATA_HOME=$home QZ_HOME=$build/bin nice -n 5 "$build/bin/rutmoor-teach" --game-race "$limit" \
        --seed "$seed" --events > "$out/$track-$seed.out" || true
    rm -rf "$home"
}

for track in "${tracks[@]}"; do
    for seed in "${seeds[@]}"; do
        race_job race "$track" "$seed"
    done
done
wait

echo "| track | skill | robots | seed | finished | winner | slowest | ratio | longest pushed spell | longest careful spell | race |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
for track in "${tracks[@]}"; do
    for seed in "${seeds[@]}"; do
        awk -v track="$track" -v skill="${race_skill_names[$skill]}" -v seed="$seed" -v limit="$limit" '
            /^game slot/ {
                n++; finished += ($6 >= 1)
                t = ($6 >= 1) ? $18 : limit
                if (best == 0 || t < best) best = t
                if (t > worst) worst = t
                if ($14 > pushed) pushed = $14
            }
            /^careful slot/ { for (i = 1; i < NF; i++) if ($i == "for") { c = $(i + 1) + 0; if (c > careful) careful = c } }
            /^race / { over = $2 " " $4 " s" }
            END {
                printf "| %s | %s | %d | %s | %d/%d | %.1f s | %.1f s | %.2f | %.1f s | %.1f s | %s |\n",
                       track, skill, n, seed, finished, n, best, worst, best ? worst / best : 0,
                       pushed, careful, over
            }' "$out/$track-$seed.out"
    done
done
echo "(race output in $out)"
