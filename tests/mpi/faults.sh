#!/usr/bin/env bash
# What --mpi does when a run cannot go as planned: one case per call.
#   faults.sh CASE BIN_DIR
# BIN_DIR holds paritex, trailwise, faulty_paritex and faulty_paritex_rebuilt; PROGRAM_SUFFIX
# (say -headless) picks the programs of those names with it.
set -uo pipefail
case_name=$1 bin=$2
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$bin"
paritex=./paritex${PROGRAM_SUFFIX:-} trailwise=./trailwise${PROGRAM_SUFFIX:-}
short=(--headless --quiet --mpi --seed 2 --runs 2 --set GenerationsToRun=5)
# Of a generation of 30, one rank evaluates 29 at most: its 31st evaluation comes in a later one,
# whose children go out while it is bred, however the ranks share the work. Evaluations of 200 us,
# far slower than breeding a child, leave every rank its share, and 40 generations give every
# rank 31 evaluations however slow it is.
small=(--set PopulationSize=30 --set GenerationsToRun=40)
later=("${small[@]}" --die-after 30 --slow-fitness 200)

# Runs a command with its output in $work/out; exits when it takes longer than 60 s.
run() {
  timeout 60 "$@" </dev/null >"$work/out" 2>&1
  status=$?
  if [ $status -eq 124 ]; then
    echo "hangs: $*"; cat "$work/out"; exit 1
  fi
}
expect() {  # STATUS TEXT: the last run's exit status and a line of its output
  local want=$1 text=$2
  if [ "$status" != "$want" ] && ! { [ "$want" = nonzero ] && [ "$status" -ne 0 ]; }; then
    echo "exit status $status, not $want"; cat "$work/out"; exit 1
  fi
  if ! grep -qF -- "$text" "$work/out"; then
    echo "no line with: $text"; cat "$work/out"; exit 1
  fi
}

case $case_name in
single)
  # One process, with or without a launcher, is a serial run that says so.
  "$paritex" "${short[@]}" --history "$work/serial.csv" >/dev/null 2>&1
  run mpirun -np 1 "$paritex" "${short[@]}" --history "$work/one.csv"
  expect 0 "paritex: --mpi in a single process; the run is serial"
  cmp "$work/serial.csv" "$work/one.csv" || exit 1
  run env -u OMPI_COMM_WORLD_SIZE "$paritex" "${short[@]}" --history "$work/none.csv"
  expect 0 "paritex: --mpi without an MPI launcher (mpirun, srun); the run is serial"
  cmp "$work/serial.csv" "$work/none.csv" || exit 1
  ;;
other_program)
  run mpirun -np 1 "$paritex" "${short[@]}" : -np 2 "$trailwise" "${short[@]}"
  expect 2 "paritex: rank 1 runs trailwise, not paritex: every rank must run the same program"
  ;;
other_build)
  run mpirun -np 2 ./faulty_paritex "${short[@]}" : -np 1 ./faulty_paritex_rebuilt "${short[@]}"
  expect 2 "paritex: rank 2 runs another build of paritex"
  ;;
other_options)
  run mpirun -np 1 "$paritex" "${short[@]}" : -np 1 "$paritex" "${short[@]}" --set PopulationSize=40
  expect 2 "paritex: rank 1 was started with other options"
  ;;
failing_rank)
  run mpirun -np 3 --oversubscribe ./faulty_paritex "${short[@]}" --history "$work/history.csv" --fail-on-rank 2
  expect 1 "paritex: rank 2 failed: this rank was asked to fail"
  # The history holds the header; what rank 0 had written stays.
  head -n 1 "$work/history.csv" | grep -q '^run,generation,best' || exit 1
  ;;
failing_fitness)
  # A fitness that fails on another rank fails the run as it would have here, message and all:
  # in the first generation, and in a later one.
  run mpirun -np 3 --oversubscribe ./faulty_paritex "${short[@]}" --throw-on-rank 1
  expect 1 "paritex: the fitness failed on rank 1"
  run mpirun -np 3 --oversubscribe ./faulty_paritex "${short[@]}" "${later[@]}" --throw-on-rank 1
  expect 1 "paritex: the fitness failed on rank 1"
  ;;
cancelled_stream)
  # Breeding fails after the ranks took the first children of the generation: the run ends with
  # the failure, as the serial run does, and every rank stops.
  grow=("${small[@]}" --set SelectionType=stLocalTournament --slow-fitness 200 --grow-after 0)
  ./faulty_paritex "${short[@]}" "${grow[@]}" --history "$work/serial.csv" >"$work/serial.out" 2>&1
  grep -qF "paritex: List index out of bounds (30)" "$work/serial.out" || { cat "$work/serial.out"; exit 1; }
  run mpirun -np 3 --oversubscribe ./faulty_paritex "${short[@]}" "${grow[@]}" --history "$work/mpi.csv"
  expect 1 "paritex: List index out of bounds (30)"
  if grep -q "did not stop" "$work/out"; then echo "a rank did not stop"; cat "$work/out"; exit 1; fi
  cmp "$work/serial.csv" "$work/mpi.csv" || exit 1
  ;;
changing_settings)
  # Settings rank 0 changes between generations reach the ranks before the children bred under
  # them, on one thread and on two per rank; the change itself shows in the history.
  ./faulty_paritex "${short[@]}" --history "$work/plain.csv" >/dev/null 2>&1
  ./faulty_paritex "${short[@]}" --history "$work/serial.csv" --cycle-activation 3 >/dev/null 2>&1
  if cmp -s "$work/plain.csv" "$work/serial.csv"; then echo "the setting changed nothing"; exit 1; fi
  for threads in 1 2; do
    run mpirun -np 3 --oversubscribe ./faulty_paritex "${short[@]}" --history "$work/mpi.csv" --cycle-activation 3 \
      --threads $threads
    expect 0 ""
    cmp "$work/serial.csv" "$work/mpi.csv" || exit 1
  done
  ;;
dying_rank)
  run mpirun -np 3 --oversubscribe ./faulty_paritex "${short[@]}" --die-on-rank 1
  expect nonzero "rank 1"
  ;;
dying_checkpoint)
  # The last checkpoint before the death is whole: resumed without MPI, or on two ranks, the
  # series ends as the serial run does.
  "$paritex" "${short[@]}" "${small[@]}" --history "$work/serial.csv" >/dev/null 2>&1
  run mpirun -np 3 --oversubscribe ./faulty_paritex "${short[@]}" "${later[@]}" --history "$work/died.csv" \
    --checkpoint "$work/state.ckpt" --die-on-rank 1
  expect nonzero "rank 1"
  [ -s "$work/state.ckpt" ] || { echo "no checkpoint"; cat "$work/out"; exit 1; }
  if cmp -s "$work/serial.csv" "$work/died.csv"; then echo "the run did not die before its end"; exit 1; fi
  cp "$work/state.ckpt" "$work/again.ckpt" && cp "$work/died.csv" "$work/again.csv"
  run "$paritex" --headless --quiet --resume "$work/state.ckpt" --history "$work/died.csv"
  expect 0 ""
  cmp "$work/serial.csv" "$work/died.csv" || exit 1
  run mpirun -np 2 "$paritex" --headless --quiet --mpi --resume "$work/again.ckpt" --history "$work/again.csv"
  expect 0 ""
  cmp "$work/serial.csv" "$work/again.csv" || exit 1
  ;;
stop)
  # A stop on rank 0 lets the generation end, as without MPI, and the run halts there with its
  # checkpoint; a generation that does not end is given up once the grace is over. Either way the
  # series goes on from the checkpoint as the serial run does.
  "$paritex" "${short[@]}" "${small[@]}" --history "$work/serial.csv" >/dev/null 2>&1
  for how in stop-on-rank stop-and-hang-on-rank; do
    rm -f "$work/state.ckpt"
    run mpirun -np 3 --oversubscribe ./faulty_paritex "${short[@]}" "${later[@]}" --history "$work/stopped.csv" \
      --checkpoint "$work/state.ckpt" --$how 0
    if [ $how = stop-on-rank ]; then
      expect 143 "paritex: stopped by SIGTERM; to go on: paritex --headless --resume"
    else
      expect 143 "paritex: stopped by SIGTERM within a generation that did not end in time; to go on:"
    fi
    if grep -q "stopped by signal" "$work/out"; then echo "the stop was taken for a failure"; cat "$work/out"; exit 1; fi
    if cmp -s "$work/serial.csv" "$work/stopped.csv"; then echo "the run did not stop before its end"; exit 1; fi
    run mpirun -np 2 "$paritex" --headless --quiet --mpi --resume "$work/state.ckpt" --history "$work/stopped.csv"
    expect 0 ""
    cmp "$work/serial.csv" "$work/stopped.csv" || exit 1
  done
  ;;
silent_rank)
  run mpirun -np 3 --oversubscribe ./faulty_paritex "${short[@]}" --stall-on-rank 2
  expect nonzero "paritex: rank 2 stopped answering: no word from it in 3 s"
  ;;
*)
  echo "unknown case $case_name"; exit 2
  ;;
esac
echo "ok: $case_name"
