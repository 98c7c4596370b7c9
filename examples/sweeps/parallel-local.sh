#!/bin/bash
# parallel-local.sh N SWEEP-OPTION...: a sweep in N parts run side by side by
# GNU parallel on this machine's cores, printed as the whole sweep's CSV.
#
#   examples/sweeps/parallel-local.sh 4 --vary capacitance=10000:40000:61 \
#       --vary rail-length=200:400:21 > sweep.csv
#
# Each part is one quarvel-cli sweep --shard K/N on one thread; parallel -k
# hands the parts' output on in order 1..N, and merge-shards keeps the header
# once. A part that fails stops the others (--halt now,fail=1) and the script
# fails with it. QUARVEL_CLI names the program if it is not on the PATH.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
parts=$1
shift
cli=${QUARVEL_CLI:-quarvel-cli}
# The grid's size, the product of the --vary counts, against which the merge
# checks every part's rows (left unchecked where a count is not plain digits:
# quarvel-cli then refuses the sweep anyway).
points=1
previous=
for option in "$@"; do
    case $previous/$option in
    --vary/*) vary=$option ;;
    */--vary=*) vary=${option#--vary=} ;;
    *) vary= ;;
    esac
    previous=$option
    [ -n "$vary" ] || continue
    count=${vary##*:}
    if [[ $count =~ ^[0-9]{1,7}$ && -n $points ]]; then points=$((points * 10#$count)); else points=; fi
done
# -q passes every option to quarvel-cli as it stands, whatever it holds.
seq 1 "$parts" |
    parallel -k -q --halt now,fail=1 "$cli" sweep "$@" --threads 1 --shard "{}/$parts" |
    "$here/merge-shards" --parts "$parts" ${points:+--points "$points"}
