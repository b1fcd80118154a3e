#!/bin/bash
# Measures the computer riders on every shipped track: at each robot skill, a "New Race" of
# 20 robots (the roster's mixed personalities) over 3 laps, run by the game's reset sequence
# and step driver (rutmoor-teach --game-race, headless), with the lines files the build
# packs. Prints one table row per track and skill: median and best lap, crashes per lap,
# robots finished, the longest spell of pushed riding of any robot (and the most any robot
# was pushed in all), whether the results file was written, the spread of the robots' best
# laps (fastest to slowest, seconds and percent of the fastest) and the position changes per
# lap among the first ten (places 1 to 10 held by another robot than a lap before, by the
# time each robot had ridden when it ended the lap, averaged over laps 2 and 3).
#
# usage: scripts/race-lines.sh [BUILD_DIR] [TRACK ...]   (default build/, every track)
# SKILLS="1 2" races only those skills (0 novice, 1 amateur, 2 expert); JOBS (default 2) races
# run at once.
set -euo pipefail
. "$(dirname "$0")/race-common.sh"
race_args "$@"
read -r -a picked <<< "${SKILLS:-0 1 2}"
echo "| track | skill | median lap | best lap | crashes/lap | finished | longest pushed spell (most pushed in all) | results | best-lap spread | position changes/lap (first ten) |"
echo "|---|---|---|---|---|---|---|---|---|---|"
# The races run JOBS (default 2) at a time, each into $work/<track>-<skill>.
work=$(mktemp -d)
race() {
    local track=$1 skill=$2 home=$work/$1-$2
    race_config "$home" "$track" 3 "$skill" 20
    XDG_DATA_HOME=$home QZ_HOME=$build/bin nice -n 5 "$build/bin/rutmoor-teach" --game-race 1500 \
        > "$home/out" || true
}
for track in "${tracks[@]}"; do
    for skill in "${picked[@]}"; do
        race_job race "$track" "$skill"
    done
done
wait
for track in "${tracks[@]}"; do
    for skill in "${picked[@]}"; do
        home=$work/$track-$skill
        results=no
        [ -s "$home/Rutmoor/results.txt" ] && results=yes
        awk -v track="$track" -v skill="${race_skill_names[$skill]}" -v results="$results" '
            /^game slot/ {
                robots++; laps += $6; crashes += $10; finished += $8; full += ($6 == 3)
                if ($14 > push) push = $14
                if ($12 > pushed) pushed = $12
                if ($16 > 0 && (best == 0 || $16 < best)) best = $16
                if ($16 > 0 && $16 > slowest_best) slowest_best = $16
                total = 0
                for (i = 18; i <= NF; i++) { lap[n++] = $i; total += $i; at[robots, i - 17] = total }
                done_laps[robots] = $6
            }
            END {
                # median of every completed lap of every robot
                for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) if (lap[j] < lap[i]) { t = lap[i]; lap[i] = lap[j]; lap[j] = t }
                median = n ? (n % 2 ? lap[int(n / 2)] : (lap[n / 2 - 1] + lap[n / 2]) / 2) : 0
                # the order at the end of each lap: robots that ended it by their ridden time,
                # then those that did not
                for (l = 1; l <= 3; l++) {
                    for (r = 1; r <= robots; r++) {
                        key[r] = (done_laps[r] >= l) ? at[r, l] : 1e9 + r
                        order[r] = r
                    }
                    for (a = 1; a <= robots; a++) for (b = a + 1; b <= robots; b++)
                        if (key[order[b]] < key[order[a]]) { t = order[a]; order[a] = order[b]; order[b] = t }
                    for (p = 1; p <= 10 && p <= robots; p++) held[l, p] = order[p]
                }
                changes = 0
                for (l = 2; l <= 3; l++) for (p = 1; p <= 10 && p <= robots; p++) changes += (held[l, p] != held[l - 1, p])
                printf "| %s | %s | %.2f s | %.2f s | %.2f | %d/%d (%d ran 3 laps) | %.1f s (%.1f s in all) | %s | %.2f s (%.1f %%) | %.1f |\n",
                       track, skill, median, best, laps ? crashes / laps : 0, finished, robots, full,
                       push, pushed, results, slowest_best - best, best ? 100 * (slowest_best - best) / best : 0,
                       changes / 2
            }' "$home/out"
    done
done
rm -rf "$work"
