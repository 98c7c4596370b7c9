#!/bin/bash
# A sweep split into parts and run by GNU parallel, merged, is byte for byte
# the sweep run whole: on this machine's cores, and through parallel's host
# list (":" is this machine, so no ssh is needed).
#
#   parallel_shards.sh QUARVEL-CLI EXAMPLES-FOLDER
set -euo pipefail
cli=$1
examples=$2
command -v parallel >/dev/null || { echo "SKIPPED: GNU parallel is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sweep=(--vary capacitance=10000:30000:7 --vary "rail-length=200:300:3" --time-step 50)

"$cli" sweep "${sweep[@]}" > "$work/whole.csv"
QUARVEL_CLI=$cli "$examples/parallel-local.sh" 3 "${sweep[@]}" > "$work/local.csv"
cmp "$work/whole.csv" "$work/local.csv"
QUARVEL_CLI=$cli "$examples/parallel-hosts.sh" 1/:,2/: 5 "${sweep[@]}" > "$work/hosts.csv"
cmp "$work/whole.csv" "$work/hosts.csv"

# Parts saved apart and merged from their files, as after an array job.
for part in 1 2 3; do
    "$cli" sweep "${sweep[@]}" --shard "$part/3" > "$work/part-$part.csv"
done
"$examples/merge-shards" --points 21 --parts 3 "$work"/part-{1..3}.csv > "$work/merged.csv"
cmp "$work/whole.csv" "$work/merged.csv"

# A part that fails fails the whole run.
if QUARVEL_CLI=$cli "$examples/parallel-local.sh" 2 --vary capacitance=1:2:3 --design "$work/absent.quarvel" > "$work/bad.csv" 2>/dev/null; then
    echo "a sweep whose parts failed was reported as done" >&2
    exit 1
fi
echo "parallel shards: merged output identical to the whole sweep ($(wc -l < "$work/whole.csv") lines)"
