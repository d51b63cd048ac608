#!/bin/bash
# A long Trailwise series under Slurm, in pieces that fit the wall-time limit: each job runs for
# at most HALT generations, writes its checkpoint and ends; the next job resumes it exactly, on
# whatever number of ranks it gets. Submit it again (or chain it with --dependency=afterany) until
# the series is done: the job then removes nothing and says so in its output.
#
#   sbatch examples/cluster/job.slurm          # from the folder that should hold the results
#
#SBATCH --job-name=trailwise
#SBATCH --ntasks=64
#SBATCH --time=01:00:00
#SBATCH --signal=B:TERM@120
set -euo pipefail

# Where the headless programs were installed (cmake --install ... --prefix "$CLADOGEN").
CLADOGEN=${CLADOGEN:-$HOME/cladogen}
program="$CLADOGEN/bin/trailwise-headless"
trail="$CLADOGEN/share/cladogen/santafe.txt"
outputs=(--history h.csv --stats s.jsonl --checkpoint run.ckpt)
HALT=${HALT:-2000}

if [ -e run.ckpt ]; then
  start=(--resume run.ckpt)
else
  start=(--seed 4 --runs 100)
fi

# A scancel or the time limit sends SIGTERM: every rank stops, rank 0 keeps the checkpoint of the
# generation before, and the next job goes on from there.
# A stop by the signal exits with 143; the lines below still say where the series stands.
status=0
srun --mpi=pmix "$program" --mpi --trail "$trail" "${start[@]}" "${outputs[@]}" \
  --halt-after "$HALT" 2> >(tee -a progress.log >&2) || status=$?

# The program says "halted after N generations" on stderr when the series is not finished yet.
if [ "$status" -ne 0 ]; then
  echo "stopped with status $status: submit this job again to go on from the last checkpoint"
elif tail -n 5 progress.log | grep -q "halted after"; then
  echo "series not finished: submit this job again to go on"
else
  echo "series finished: see h.csv, s.jsonl and the report in slurm-$SLURM_JOB_ID.out"
fi
exit "$status"
