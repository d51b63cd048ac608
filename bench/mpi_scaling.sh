#!/usr/bin/env bash
# The scaling of --mpi on this machine: Teeterix and Trailwise with fixed seeds at 1, 2, 4, 8 and
# 15 ranks, each line against a serial run of the same process (see mpi_scaling.cpp).
#   bench/mpi_scaling.sh [BUILD_DIR]      (default build)
# The machine should be otherwise idle: the ranks take one core each.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${1:-build}")/bin
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
cd "$bin"
for ranks in 1 2 4 8 15; do
  mpirun -np "$ranks" --oversubscribe --bind-to none ./cladogen_mpi_scaling teeterix --seed 1 --runs 1 \
    --set GenerationsToRun=300 --threads 1 </dev/null | grep ' ranks '
done
for ranks in 1 2 4 8 15; do
  mpirun -np "$ranks" --oversubscribe --bind-to none ./cladogen_mpi_scaling trailwise --seed 3 --runs 1 \
    --set GenerationsToRun=30 --set TargetFitness=1000 --threads 1 </dev/null | grep ' ranks '
done
