#!/usr/bin/env bash
# Halts a seeded headless run at several generations, resumes it from its checkpoint and
# compares the history, log, stats, report and printed lines with those of the run made in one go:
# byte for byte, except wall times, the start date and the elapsed-time line. The halts: after
# generation 0, in the middle of the first run, between the first two runs (the first run's last
# generation), in the last generation of the series, and a chain of halts every few generations.
#   resume.sh PROGRAM [ARGS...]
# PIECE_LAUNCHERS, when set, lists launchers separated by "|" (an empty one runs the program
# itself): the halted and resumed pieces take them in turn, and a piece with a launcher runs with
# --mpi. The run made in one go is always made without one.
set -euo pipefail
program=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
IFS="|" read -r -a launchers <<<"${PIECE_LAUNCHERS:-}"
[ ${#launchers[@]} -gt 0 ] || launchers=("")
pieces_run=0

# Runs the program with the output files of folder $1 and the remaining arguments.
run_with() {
  local launcher=$1 folder=$2
  shift 2
  mkdir -p "$folder"
  local mpi=()
  [ -z "$launcher" ] || mpi=(--mpi)
  $launcher "$program" --headless --history "$folder/history.csv" --stats "$folder/stats.jsonl" \
    --log "$folder/log.jsonl" --report "$folder/report.txt" "${mpi[@]}" "$@" >>"$folder/out.txt" 2>"$folder/err.txt"
}
run() {
  local launcher=${launchers[$((pieces_run % ${#launchers[@]}))]}
  pieces_run=$((pieces_run + 1))
  run_with "$launcher" "$@"
}

# What must repeat exactly: the files without wall times and start dates, the printed lines
# without the elapsed time and the start date.
normalise() {
  local folder=$1
  sed -E 's/"wall_s":[^,]*,//' "$folder/stats.jsonl" >"$folder/stats.cmp"
  sed -E 's/,"wall_s":[^}]*//' "$folder/log.jsonl" >"$folder/log.cmp"
  grep -v '^Started : ' "$folder/report.txt" >"$folder/report.cmp" || true
  grep -v -e '^Started : ' -e '^Time : ' "$folder/out.txt" >"$folder/out.cmp" || true
}

same() {
  local expected=$1 actual=$2 label=$3 status=0
  normalise "$actual"
  for file in history.csv log.cmp stats.cmp report.cmp out.cmp; do
    if ! cmp -s "$expected/$file" "$actual/$file"; then
      echo "$label: $file differs from the uninterrupted run"
      diff -u "$expected/$file" "$actual/$file" | head -n 20 || true
      status=1
    fi
  done
  return $status
}

run_with "" "$work/full" "$@"
normalise "$work/full"
total=$(($(wc -l <"$work/full/history.csv") - 1))
first_run=$(grep -c '^0,' "$work/full/history.csv")
halts=$(printf '%s\n' 1 $(((first_run + 1) / 2)) "$first_run" "$total" | sort -nu)

status=0
for halt in $halts; do
  piece="$work/halt$halt"
  if ! run "$piece" "$@" --checkpoint "$piece/state.ckpt" --halt-after "$halt"; then
    echo "halt after $halt: the halted run failed"; cat "$piece/err.txt"; status=1; continue
  fi
  grep -q -- "--resume $piece/state.ckpt" "$piece/err.txt" || { echo "halt after $halt: no resume hint"; status=1; }
  # Output printed by the halted piece is not part of the series' output.
  : >"$piece/out.txt"
  if ! run "$piece" --resume "$piece/state.ckpt"; then
    echo "halt after $halt: the resumed run failed"; cat "$piece/err.txt"; status=1; continue
  fi
  same "$work/full" "$piece" "halt after $halt" || status=1
done

# Pieces of a few generations each, every one resuming the checkpoint the last one wrote.
chain="$work/chain"
step=$(((total + 2) / 3))
run "$chain" "$@" --checkpoint "$chain/state.ckpt" --halt-after "$step"
pieces=1
while grep -q 'halted after' "$chain/err.txt"; do
  : >"$chain/out.txt"
  run "$chain" --resume "$chain/state.ckpt" --checkpoint "$chain/state.ckpt" --halt-after "$step"
  pieces=$((pieces + 1))
  [ $pieces -le $((total + 2)) ] || { echo "the chain never ends"; exit 1; }
done
same "$work/full" "$chain" "chain of $pieces pieces" || status=1
exit $status
