#!/usr/bin/env bash
# Stops a long headless run with a signal once it has written its first checkpoint, and checks
# the stop: exit status 128 + the signal, whole rows in the history, the report printed, the
# resume hint on stderr; then resumes for two generations and compares the history with a run
# halted at the same generation in one go.
#   signal.sh INT|TERM PROGRAM [ARGS...]
set -euo pipefail
signal=$1 program=$2
shift 2
work=$(mktemp -d)
trap 'kill -KILL "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
pid=

"$program" --headless --quiet --history "$work/history.csv" --checkpoint "$work/state.ckpt" "$@" \
  >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
for _ in $(seq 1 600); do
  [ -e "$work/state.ckpt" ] && break
  sleep 0.05
done
[ -e "$work/state.ckpt" ] || { echo "no checkpoint was written"; exit 1; }
kill -s "$signal" "$pid"
status=0
wait "$pid" || status=$?
pid=
case $signal in INT) expected=130 ;; TERM) expected=143 ;; esac
fail=0
[ "$status" -eq "$expected" ] || { echo "exit status $status, not $expected"; fail=1; }
grep -q "stopped by SIG$signal" "$work/err.txt" || { echo "no stop message"; cat "$work/err.txt"; fail=1; }
grep -q -- "--resume $work/state.ckpt" "$work/err.txt" || { echo "no resume hint"; fail=1; }
grep -q '^Total runs :' "$work/out.txt" || { echo "no report printed"; fail=1; }
if [ -n "$(tail -c 1 "$work/history.csv")" ] || awk -F, 'NF != 8 { bad = 1 } END { exit !bad }' "$work/history.csv"; then
  echo "the history holds a cut row"; fail=1
fi

rows=$(($(wc -l <"$work/history.csv") - 1))
"$program" --headless --quiet --resume "$work/state.ckpt" --history "$work/history.csv" \
  --checkpoint "$work/state.ckpt" --halt-after 2 >/dev/null 2>&1 || { echo "the resumed run failed"; fail=1; }
"$program" --headless --quiet --history "$work/reference.csv" --checkpoint "$work/reference.ckpt" \
  --halt-after $((rows + 2)) "$@" >/dev/null 2>&1 || { echo "the reference run failed"; fail=1; }
cmp "$work/reference.csv" "$work/history.csv" || { echo "the resumed history differs"; fail=1; }
exit $fail
