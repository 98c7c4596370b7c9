#!/bin/bash
# parallel-hosts.sh HOSTS N SWEEP-OPTION...: a sweep in N parts spread by GNU
# parallel over several machines reached by ssh, printed as the whole sweep's
# CSV on this one.
#
#   examples/sweeps/parallel-hosts.sh 2/alpha,2/beta,: 12 \
#       --vary capacitance=10000:40000:601 > sweep.csv
#
# HOSTS is parallel's --sshlogin list: "2/alpha" runs two parts at a time on
# alpha, ":" is this machine. Every host needs quarvel-cli on its PATH (or at
# the path QUARVEL_CLI gives) and ssh login without a password. The parts'
# output comes back over ssh; nothing is written on the other machines.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
hosts=$1
parts=$2
shift 2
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
seq 1 "$parts" |
    parallel -k -q --halt now,fail=1 --sshlogin "$hosts" "$cli" sweep "$@" --threads 1 --shard "{}/$parts" |
    "$here/merge-shards" --parts "$parts" ${points:+--points "$points"}
