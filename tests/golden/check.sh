#!/usr/bin/env bash
# Runs a program headless with fixed arguments and compares its history, stats and report with
# the stored ones, byte for byte. Wall times and the start date are left out, since they differ
# from run to run; everything else of a seeded run must repeat exactly.
#   check.sh PROGRAM EXPECTED_DIR [ARGS...]
# GOLDEN_LAUNCHER, when set, is put before the program (an MPI launcher, say).
set -euo pipefail
program=$1 expected=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
${GOLDEN_LAUNCHER:-} "$program" --headless --quiet --history "$work/history.csv" --stats "$work/stats.jsonl" \
  --report "$work/report.txt" "$@" >/dev/null
sed -E 's/"wall_s":[^,]*,//' "$work/stats.jsonl" >"$work/stats.tmp" && mv "$work/stats.tmp" "$work/stats.jsonl"
grep -v '^Started : ' "$work/report.txt" >"$work/report.tmp" && mv "$work/report.tmp" "$work/report.txt"
status=0
for file in history.csv stats.jsonl report.txt; do
  if ! diff -u "$expected/$file" "$work/$file" | head -n 40; then
    status=1
  fi
  cmp -s "$expected/$file" "$work/$file" || status=1
done
exit $status
