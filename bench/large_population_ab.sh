#!/usr/bin/env bash
# A generation of 15,000 against another build of Paritex: the same seeded work, the two programs
# run in turn, ROUNDS times. A generation's time is taken as the difference between a run of G2
# generations and one of G1, over G2 - G1, so the start, the first generation and the end are left
# out. The histories of the two must be the same byte for byte, or the script says so.
#   bench/large_population_ab.sh "OTHER PROGRAM" [ROUNDS]
# OTHER PROGRAM is the command that starts the other build's headless Paritex, e.g.
# "../before/build/bin/paritex --headless". THREADS (default 1), SIZE (15000), SEED (1), G1 (5)
# and G2 (25) change the work; the load average is printed before and after.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
other=$1
rounds=${2:-3}
mine=${MINE:-$here/build/bin/paritex-headless}
threads=${THREADS:-1} size=${SIZE:-15000} seed=${SEED:-1} g1=${G1:-5} g2=${G2:-25}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Wall seconds of one run of the program (word-split on purpose) over G generations.
run() {
  local program=$1 generations=$2 history=$3 start
  start=$(date +%s.%N)
  # shellcheck disable=SC2086
  QT_QPA_PLATFORM=offscreen $program --runs 1 --seed "$seed" --threads "$threads" --set PopulationSize="$size" \
    --set GenerationsToRun="$generations" --set TargetFitness=1000 --quiet --history "$history" >/dev/null
  echo "$(date +%s.%N) - $start" | bc
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "population $size, $threads thread(s), generations $g1 and $g2; ms a generation"
for ((r = 1; r <= rounds; ++r)); do
  o1=$(run "$other" "$g1" "$work/other1") m1=$(run "$mine" "$g1" "$work/mine1")
  o2=$(run "$other" "$g2" "$work/other2") m2=$(run "$mine" "$g2" "$work/mine2")
  o=$(echo "($o2 - $o1) / ($g2 - $g1) * 1000" | bc -l)
  m=$(echo "($m2 - $m1) / ($g2 - $g1) * 1000" | bc -l)
  printf 'round %d: other %.1f  this build %.1f  %.2fx\n' "$r" "$o" "$m" "$(echo "$o / $m" | bc -l)"
  cmp -s "$work/other2" "$work/mine2" || echo "round $r: the histories DIFFER"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
