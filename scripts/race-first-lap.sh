#!/bin/bash
# The first lap of a "New Race" against robots, as a player meets it: on every shipped track
# and skill, one lap with 8 and with 20 robots (the roster's mixed personalities), run by the
# game's reset sequence and step driver (rutmoor-teach --game-race, headless). Prints one row
# per race: the winner's time, the slowest robot's time and its ratio to the winner's, the
# robots over 1.3 and 1.5 times the winner's time, and the crashes; then the worst ratio.
# With TRACE=1 each race's robot events (crashes, careful and pushed spells with their cause)
# are kept beside the table in $OUT/<track>-<skill>-<robots>.trace, and a second table says
# where the slow robots lost their time; a last line counts every robot's careful spells and
# the touches by other riders in them. REPORT=1 only prints the tables of an earlier $OUT.
#
# usage: scripts/race-first-lap.sh [BUILD_DIR] [TRACK ...]   (default build/, every track)
# BUILD_DIR/bin holds rutmoor-teach and its game data.
# SKILLS="0 2" and FIELDS="8" pick the skills and field sizes; SEEDS="0 1 2" rides each race
# once per seed (the steps an earlier race ran before the reset: another roster order and
# start, default 0 only), since a single race is chaotic; JOBS (default 2) races run at
# once. Races are in simulated time: load does not change the figures.
set -euo pipefail
. "$(dirname "$0")/race-common.sh"
race_args "$@"
read -r -a skills <<< "${SKILLS:-0 1 2}"
read -r -a fields <<< "${FIELDS:-8 20}"
read -r -a seeds <<< "${SEEDS:-0}"
out=${OUT:-$(mktemp -d)}
mkdir -p "$out"

# One race: writes $out/<track>-<skill>-<robots>-<seed>.out (and .trace).
race() {
    local track=$1 skill=$2 robots=$3 seed=$4 home
    local name=$track-$skill-$robots-$seed
    home=$(mktemp -d)
    race_config "$home" "$track" 1 "$skill" "$robots"
    local trace=()
    [ "${TRACE:-0}" = 1 ] && trace=(--events)
    XDG_DATA_HOME=$home QZ_HOME=$build/bin nice -n 5 "$build/bin/rutmoor-teach" --game-race 900 \
        --seed "$seed" "${trace[@]}" > "$out/$name.out" || true
    grep -v '^game slot\|^race ' "$out/$name.out" > "$out/$name.trace" || true
    rm -rf "$home"
}

[ "${REPORT:-0}" = 1 ] || for track in "${tracks[@]}"; do
    for skill in "${skills[@]}"; do
        for robots in "${fields[@]}"; do
            for seed in "${seeds[@]}"; do
                race_job race "$track" "$skill" "$robots" "$seed"
            done
        done
    done
done
wait

echo "| track | skill | robots | seed | winner | slowest | ratio | over 1.3 | over 1.5 | crashes |"
echo "|---|---|---|---|---|---|---|---|---|---|"
for track in "${tracks[@]}"; do
    for skill in "${skills[@]}"; do
        for robots in "${fields[@]}"; do
          for seed in "${seeds[@]}"; do
            awk -v track="$track" -v skill="${race_skill_names[$skill]}" -v robots="$robots" -v seed="$seed" '
                /^game slot/ {
                    n++; crashes += $10
                    # a robot without a lap is counted at the race limit (900 s)
                    t = ($6 >= 1) ? $18 : 900
                    time[n] = t
                    if (best == 0 || t < best) best = t
                    if (t > worst) worst = t
                }
                END {
                    for (i = 1; i <= n; i++) { over13 += (time[i] > 1.3 * best); over15 += (time[i] > 1.5 * best) }
                    printf "| %s | %s | %d | %s | %.1f s | %.1f s | %.2f | %d | %d | %d |\n",
                           track, skill, robots, seed, best, worst, best ? worst / best : 0, over13, over15, crashes
                }' "$out/$track-$skill-$robots-$seed.out"
          done
        done
    done
done | tee "$out/table.md"
awk -F'|' '/^\| [a-z]/ { n++; r = $8 + 0; if (r > w) w = r; o13 += $9; o15 += $10; ok += (r <= 1.3) }
    END { printf "races %d, within 1.3: %d; worst ratio %.2f, robots over 1.3: %d, over 1.5: %d\n", n, ok, w, o13, o15 }' "$out/table.md"
if [ "${TRACE:-0}" = 1 ]; then
    # Where the slow robots (over 1.3 times the winner's time) lost their time: seconds of
    # careful and pushed riding by the cause seen when it began, how much of it began
    # within 15 s of the gate drop, how it was spent (leaned past the careful limit, turning
    # to a target off the nose, pushed, lying crashed), and their crashes by cause.
    echo
    echo "| track | skill | robots | seed | slow robots | rider | object | crash | off-line | line | of it from the start | leaning/turning/pushed/crashed | crashes: rider/object/ground |"
    echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
    for track in "${tracks[@]}"; do
        for skill in "${skills[@]}"; do
            for robots in "${fields[@]}"; do
              for seed in "${seeds[@]}"; do
                awk -v track="$track" -v skill="${race_skill_names[$skill]}" -v robots="$robots" -v seed="$seed" '
                    /^game slot/ { t = ($6 >= 1) ? $18 : 900; time[$3] = t; if (best == 0 || t < best) best = t }
                    /^lost slot/ { for (i = 4; i < NF; i += 2) lost[$3, $i] = $(i + 1) }
                    /^careful slot/ { if ($7 == "(start)") start[$3] += $14; lean[$3] += $19; turn[$3] += $22; push[$3] += $25; lying[$3] += $28 }
                    /^crash slot/ { crash[$3, $NF]++ }
                    END {
                        split("rider object crash off-line line", causes, " ")
                        for (s in time) {
                            if (time[s] <= 1.3 * best) continue
                            slow++
                            for (c = 1; c <= 5; c++) sum[c] += lost[s, causes[c]]
                            from_start += start[s]; leaning += lean[s]; turning += turn[s]; pushed += push[s]
                            crashed += lying[s]
                            cr += crash[s, "rider"]; co += crash[s, "object"]; cg += crash[s, "ground"]
                        }
                        printf "| %s | %s | %d | %s | %d | %.0f s | %.0f s | %.0f s | %.0f s | %.0f s | %.0f s | %.0f/%.0f/%.0f/%.0f s | %d/%d/%d |\n",
                               track, skill, robots, seed, slow, sum[1], sum[2], sum[3], sum[4], sum[5], from_start,
                               leaning, turning, pushed, crashed, cr, co, cg
                    }' "$out/$track-$skill-$robots-$seed.out"
              done
            done
        done
    done | tee "$out/causes.md"
    # The same summed over every race.
    awk -F'|' '/^\| [a-z]/ {
            slow += $6
            for (c = 7; c <= 12; c++) sum[c] += $c
            split($13, how, "/"); for (k = 1; k <= 4; k++) spent[k] += how[k]
            split($14, cr, "/"); for (k = 1; k <= 3; k++) crashes[k] += cr[k]
        }
        END {
            printf "slow robots %d: rider %.0f s, object %.0f s, crash %.0f s, off-line %.0f s, line %.0f s, from the start %.0f s; ", slow, sum[7], sum[8], sum[9], sum[10], sum[11], sum[12]
            printf "leaning %.0f s, turning %.0f s, pushed %.0f s, crashed %.0f s; crashes rider %d, object %d, ground %d\n", spent[1], spent[2], spent[3], spent[4], crashes[1], crashes[2], crashes[3]
        }' "$out/causes.md"
    # Every robot's careful riding (slow or not) and the touches by other riders in it, by
    # where the other rider was: ahead and stopped, ahead and moving, beside, behind.
    for track in "${tracks[@]}"; do
        for skill in "${skills[@]}"; do
            for robots in "${fields[@]}"; do
                for seed in "${seeds[@]}"; do
                    cat "$out/$track-$skill-$robots-$seed.out"
                done
            done
        done
    done | awk '/^careful slot/ { n++; t += $14; s += $37; m += $39; b += $41; h += $43 }
        END { printf "careful spells %d, %.0f s; touches in them: ahead stopped %d, ahead moving %d, beside %d, behind %d\n", n, t, s, m, b, h }'
fi
echo "(race output in $out)"
