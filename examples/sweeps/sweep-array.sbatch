#!/bin/bash
# A sweep split over a Slurm array job: array task K of N runs part K/N and
# saves it as part-K.csv in the job's working folder (sbatch --chdir, by
# default the folder it was submitted from), or in SWEEP_PARTS. The options
# after the script's name are the sweep's:
#
#   sbatch --array=1-8 examples/sweeps/sweep-array.sbatch \
#       --vary capacitance=10000:40000:601 --vary rail-length=200:400:41
#
# and once every task has ended (sbatch --wait, or squeue shows none):
#
#   examples/sweeps/merge-shards --points 25241 part-{1..8}.csv > sweep.csv
#
# (--points is the grid's size, 601 × 41 here: the merge then checks that
# every part holds its rows.)
#
# The array must run from 1 to N. QUARVEL_CLI names the program if it is not
# on the PATH of the nodes.
#SBATCH --job-name=quarvel-sweep
#SBATCH --cpus-per-task=1
#SBATCH --output=part-%a.log
set -euo pipefail
parts=${SLURM_ARRAY_TASK_COUNT:?submit with sbatch --array=1-N}
part=${SLURM_ARRAY_TASK_ID}
folder=${SWEEP_PARTS:-$PWD}
cli=${QUARVEL_CLI:-quarvel-cli}
# Written beside, then renamed: a part that failed half-way is never taken
# for a whole one; and a part never replaces what is not a plain file.
target="$folder/part-$part.csv"
if [ -e "$target" ] && { [ ! -f "$target" ] || [ -L "$target" ]; }; then
    echo "sweep-array: $target exists and is not a regular file" >&2
    exit 1
fi
"$cli" sweep "$@" --threads "${SLURM_CPUS_PER_TASK:-1}" --shard "$part/$parts" > "$target.partial"
mv -f -T -- "$target.partial" "$target"
