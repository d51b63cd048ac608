#!/usr/bin/env bash
# A program built without a window: it needs no Qt library, a start without --headless runs
# headless, --help says that the window is missing, and an argument of the window is refused.
#   headless_program.sh PROGRAM
set -uo pipefail
program=$1
fail() { echo "$(basename "$program"): $*"; exit 1; }

libraries=$(ldd "$program") || fail "ldd failed"
if grep -i 'qt' <<<"$libraries"; then fail "loads Qt"; fi

out=$("$program" --quiet --seed 1 --runs 1 --set GenerationsToRun=2 2>&1) || fail "a start without --headless failed: $out"
grep -q 'Total runs' <<<"$out" || fail "no report summary in: $out"
out=$("$program" --help) || fail "--help failed"
grep -q 'This build has no window' <<<"$out" || fail "--help does not say that the build has no window"

"$program" NoDraw >/dev/null 2>"${TMPDIR:-/tmp}/headless_program.$$"
status=$?
err=$(cat "${TMPDIR:-/tmp}/headless_program.$$"); rm -f "${TMPDIR:-/tmp}/headless_program.$$"
case $(basename "$program") in
teeterix-headless)
  [ $status -eq 2 ] && grep -q 'this build has no window' <<<"$err" || fail "NoDraw: status $status: $err" ;;
*)
  [ $status -eq 2 ] && grep -q 'unknown option' <<<"$err" || fail "NoDraw: status $status: $err" ;;
esac
exit 0
