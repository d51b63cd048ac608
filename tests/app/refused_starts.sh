#!/usr/bin/env bash
# The programs as a user starts them: a start refused for any input or setting leaves every
# output file byte for byte as it was, and standard output that cannot be written fails the
# command with a message, whatever the command prints.
#   refused_starts.sh PARITEX TRAILWISE WAYFARER TEETERIX
# Runs in the folder of the programs, where their data files are.
set -uo pipefail
paritex=$1 trailwise=$2 wayfarer=$3 teeterix=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

printf 'title\n....\n' >"$work/nofood.txt"
mkdir "$work/folder"
printf 'PopulationSize = 20\nPopulationSize twenty\n' >"$work/bad.conf"
printf 'cladogen-checkpoint 1 teeterix\nruns 1\n' >"$work/damaged.ckpt"
outputs=(--history "$work/h.csv" --stats "$work/s.jsonl" --report "$work/r.txt")

# name | expected status | program and arguments (the outputs above are added; --load takes
# none, so a --load case that is to reach its file runs without them)
cases=(
  "editor range|2|$trailwise --runs 1 --set PopulationSize=100001"
  "missing trail|1|$trailwise --runs 1 --trail $work/missing.txt"
  "trail is a folder|1|$trailwise --runs 1 --trail $work/folder"
  "trail without food|1|$trailwise --runs 1 --trail $work/nofood.txt"
  "missing genotype|1|$paritex --load $work/missing.TALMO"
  "genotype is a folder|1|$paritex --load $work/folder"
  "load with outputs|2|$paritex --load XORWinner1.TALMO"
  "bad setting|2|$paritex --runs 1 --set PopulationSize=0"
  "unknown setting|2|$wayfarer --runs 1 --set PopulatonSize=5"
  "fixed setting|2|$teeterix --runs 1 --set InputNodeCount=3"
  "bad config line|2|$paritex --runs 1 --config $work/bad.conf"
  "save name|2|$paritex --runs 1 --save $work/champion.txt"
  "damaged checkpoint|2|$teeterix --resume $work/damaged.ckpt"
  "print config|0|$trailwise --print-config --set PopulationSize=30"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name expected command <<<"$entry"
  for file in h.csv s.jsonl r.txt; do printf 'old %s\n' "$file" >"$work/$file"; done
  added=("${outputs[@]}")
  [[ $command == *--load* && $expected = 1 ]] && added=()
  # shellcheck disable=SC2086
  $command --headless "${added[@]}" >"$work/out.txt" 2>"$work/err.txt"
  got=$?
  [ "$got" = "$expected" ] || fail "$name: exit status $got, not $expected: $(head -c 300 "$work/err.txt")"
  [ "$expected" = 0 ] || [ -s "$work/err.txt" ] || fail "$name: no message on stderr"
  for file in h.csv s.jsonl r.txt; do
    [ "$(cat "$work/$file")" = "old $file" ] || fail "$name: $file changed: $(head -c 200 "$work/$file")"
  done
  [ ! -e "$work/champion.txt" ] || fail "$name: champion.txt written"
done

# Standard output on a full disk: every kind of command says so and fails.
small=(--runs 1 --seed 1 --set GenerationsToRun=2 --set PopulationSize=20)
full_cases=(
  "$paritex --headless --runs 1"
  "$paritex --headless --load XORWinner1.TALMO"
  "$trailwise --headless ${small[*]}"
  "$wayfarer --headless ${small[*]}"
  "$teeterix --headless ${small[*]}"
)
for program in "$paritex" "$trailwise" "$wayfarer" "$teeterix"; do
  full_cases+=("$program --help" "$program --list-settings" "$program --print-config")
done
for command in "${full_cases[@]}"; do
  # shellcheck disable=SC2086
  $command >/dev/full 2>"$work/err.txt"
  got=$?
  [ "$got" = 1 ] || fail "$command >/dev/full: exit status $got, not 1"
  grep -q 'cannot write standard output: No space left on device' "$work/err.txt" ||
    fail "$command >/dev/full: no message: $(head -c 300 "$work/err.txt")"
done
exit $status
