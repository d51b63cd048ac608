#!/usr/bin/env bash
# Runs a program headless with fixed arguments and compares its history, stats and report with
# the stored ones, byte for byte. Wall times and the start date are left out, since they differ
# from run to run; everything else of a seeded run must repeat exactly.
#   check.sh PROGRAM EXPECTED_DIR [ARGS...]
# GOLDEN_LAUNCHER, when set, is put before the program (an MPI launcher, say).
#
# GOLDEN_UPDATE=1 rewrites the stored files of a case from this run, for a change that is meant
# to move them, and says what changed. Only the case's own arguments (its line in cases.txt)
# rewrite; a variant of it (other thread counts, a launcher) is still compared, so that it keeps
# checking the new files: run without GOLDEN_UPDATE afterwards to see every variant agree.
set -euo pipefail
program=$1 expected=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
${GOLDEN_LAUNCHER:-} "$program" --headless --quiet --history "$work/history.csv" --stats "$work/stats.jsonl" \
  --report "$work/report.txt" "$@" >/dev/null
sed -E 's/"wall_s":[^,]*,//' "$work/stats.jsonl" >"$work/stats.tmp" && mv "$work/stats.tmp" "$work/stats.jsonl"
grep -v '^Started : ' "$work/report.txt" >"$work/report.tmp" && mv "$work/report.tmp" "$work/report.txt"

# Whether these are the arguments of the case itself, as cases.txt gives them.
own_case() {
  local name line
  name=$(basename "$expected")
  [ -z "${GOLDEN_LAUNCHER:-}" ] || return 1
  line=$(grep -E "^$name [^ ]+ " "$(dirname "$0")/cases.txt" | head -n 1) || return 1
  [ "$(echo "$line" | cut -d' ' -f3-)" = "$*" ]
}

status=0
if [ "${GOLDEN_UPDATE:-}" = 1 ] && own_case "$@"; then
  mkdir -p "$expected"
  for file in history.csv stats.jsonl report.txt; do
    if cmp -s "$expected/$file" "$work/$file"; then
      echo "$expected/$file: unchanged"
      continue
    fi
    old=$(wc -l <"$expected/$file" 2>/dev/null || echo 0)
    new=$(wc -l <"$work/$file")
    changed=$(diff "$expected/$file" "$work/$file" | grep -c '^[<>]' || true)
    first=$(cmp "$expected/$file" "$work/$file" 2>/dev/null | sed -E 's/.* line ([0-9]+).*/\1/' || true)
    echo "$expected/$file: rewritten: $old lines before, $new now, $changed lines removed or added," \
      "first difference at line ${first:-1}"
    diff -u "$expected/$file" "$work/$file" | head -n 20 || true
    # Whole or not at all: another test may read the file at the same moment.
    cp "$work/$file" "$expected/$file.new" && mv "$expected/$file.new" "$expected/$file"
  done
  exit 0
fi
for file in history.csv stats.jsonl report.txt; do
  if ! diff -u "$expected/$file" "$work/$file" | head -n 40; then
    status=1
  fi
  cmp -s "$expected/$file" "$work/$file" || status=1
done
if [ "$status" != 0 ] && [ "${GOLDEN_UPDATE:-}" = 1 ]; then
  echo "A variant of $(basename "$expected") differs from its pins; variants are compared, never rewritten."
elif [ "$status" != 0 ]; then
  echo "The pinned run of $(basename "$expected") changed. If the change is meant, GOLDEN_UPDATE=1 ctest -L golden"
  echo "rewrites the pins and prints what changed."
fi
exit $status
