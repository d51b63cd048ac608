#!/usr/bin/env bash
# The scaling of --mpi on this machine: Teeterix and Trailwise with fixed seeds at 1, 2, 4, 8 and
# 15 ranks, each line against a serial run of the same process (see mpi_scaling.cpp).
#   bench/mpi_scaling.sh [BUILD_DIR]      (default build; RANKS="2 8" for other rank counts)
# After each line, the machine's ceiling for that many ranks, measured right then: as many copies
# of the serial run (the headless program on one thread, same work) started together, against one
# copy alone: ceiling = N x (one copy's wall time) / (wall time of the N copies). "/ceil" is the
# run's speed-up over it, with and without starting and ending MPI, which the copies do not pay.
# "amdahl" is the bound the run's own serial part leaves for that many ranks: the time rank 0
# works alone between the evaluations (Teeterix's winning test included) over the serial run; it
# counts the breeding, which the ranks evaluate beside, so it comes out a little low.
# The ranks take one core each; the load average is printed, since every figure is a ratio
# measured on whatever else the machine runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${1:-build}")/bin
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
cd "$bin"

now() { date +%s.%N; }

# Wall seconds of N copies of a command started together; fails if any copy fails.
copies() {
  local n=$1 pids=() failed=0
  shift
  local start
  start=$(now)
  for ((i = 0; i < n; ++i)); do
    "$@" </dev/null >/dev/null 2>&1 &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
  awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.3f\n", b - a }'
  return $failed
}

series() {
  local program=$1
  shift
  local alone
  alone=$(copies 1 "./$program-headless" --headless --quiet --threads 1 "$@")
  for ranks in ${RANKS:-1 2 4 8 15}; do
    local line wall
    line=$(mpirun -np "$ranks" --oversubscribe --bind-to none ./cladogen_mpi_scaling "$program" "$@" --threads 1 \
      </dev/null | grep ' ranks ')
    wall=$(copies "$ranks" "./$program-headless" --headless --quiet --threads 1 "$@")
    echo "$line"
    awk -v n="$ranks" -v alone="$alone" -v wall="$wall" -v line="$line" 'BEGIN {
      split(line, f, " "); s = 0
      for (i = 1; i in f; ++i) {
        if (f[i] == "speed-up") { if (s == 0) s = f[i + 1]; else t = f[i + 1] }
        if (f[i] == "generations") g = f[i + 1]
        if (f[i] == "serial") serial = f[i + 1]
        if (f[i] == "alone") a = f[i + 1] * g / 1e6
      }
      c = n * alone / wall
      bound = a < serial ? 1 / (a / serial + (1 - a / serial) / n) : 1
      printf "  %2d copies %.3f s (one alone %.3f s): ceiling %5.2fx  /ceil %4.2f  without start and end %4.2f" \
        "  amdahl %5.2fx  /amdahl %4.2f  without start and end %4.2f\n",
        n, wall, alone, c, s / c, t / c, bound, s / bound, t / bound }'
  done
}

echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"
series teeterix --seed 1 --runs 1 --set GenerationsToRun=300
# Ten runs, some 400 generations: a single short run would mostly time starting MPI.
series trailwise --seed 1 --runs 10
echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"
