#!/bin/bash
# A sweep split over a Slurm array job, merged, is byte for byte the sweep
# run whole. The cluster is a throwaway one: munged, slurmctld and slurmd on
# this machine, one node with its cores, every file of theirs (key, sockets,
# state, spool, logs, pid files) in a temporary folder, and stopped by their
# pid files at the end. Skipped (exit 77) where the daemons cannot run.
#
#   slurm_shards.sh QUARVEL-CLI EXAMPLES-FOLDER
set -euo pipefail
cli=$1
examples=$2

skip() {
    echo "SKIPPED: $*"
    exit 77
}
for tool in munged slurmctld slurmd sbatch sinfo; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (Debian: munge, slurm-wlm)"
done
[ "$(id -u)" -eq 0 ] || skip "slurmd runs its jobs as root only"

work=$(mktemp -d)
# munged serves a socket in it: every user must be able to reach it.
chmod 711 "$work"
stop() {
    local daemon pid
    for daemon in slurmd slurmctld munged; do
        [ -s "$work/$daemon.pid" ] || continue
        pid=$(cat "$work/$daemon.pid")
        kill "$pid" 2>/dev/null || continue
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
    done
    [ -n "${KEEP_SLURM_WORK:-}" ] && { echo "kept $work"; return; }
    rm -rf "$work"
}
trap stop EXIT
fail_with_logs() {
    echo "$*" >&2
    tail -n 20 "$work"/log/* >&2 || true
    exit 1
}

mkdir -p "$work/state" "$work/spool" "$work/log" "$work/parts"
head -c 1024 /dev/urandom > "$work/munge.key"
chmod 400 "$work/munge.key"
munged --key-file="$work/munge.key" --socket="$work/munge.socket" --pid-file="$work/munged.pid" \
    --log-file="$work/log/munged.log" --seed-file="$work/munge.seed" ||
    skip "munged would not start"

host=$(hostname -s)
port=$((20000 + ($$ % 10000) * 2))
export SLURM_CONF="$work/slurm.conf"
cat > "$SLURM_CONF" <<CONF
ClusterName=quarvel-test
SlurmctldHost=$host
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$work/munge.socket
CredType=cred/munge
SlurmctldPort=$port
SlurmdPort=$((port + 1))
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
MpiDefault=none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
ReturnToService=2
NodeName=$host CPUs=$(nproc) State=UNKNOWN
PartitionName=quarvel Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
slurmctld -i 2>/dev/null || skip "slurmctld would not start"
slurmd 2>/dev/null || skip "slurmd would not start"
for _ in $(seq 150); do
    [ "$(sinfo -h -o %t 2>/dev/null)" = idle ] && break
    sleep 0.2
done
[ "$(sinfo -h -o %t 2>/dev/null)" = idle ] || skip "the node did not come up: $(tail -n 3 "$work/log/slurmd.log" 2>/dev/null)"

sweep=(--vary capacitance=10000:30000:7 --vary "rail-length=200:300:3" --time-step 50)
"$cli" sweep "${sweep[@]}" > "$work/whole.csv"
timeout 300 sbatch --wait --quiet --array=1-3 --chdir="$work/parts" --export="ALL,QUARVEL_CLI=$cli" \
    "$examples/sweep-array.sbatch" "${sweep[@]}" || fail_with_logs "the array job failed"
"$examples/merge-shards" --points 21 --parts 3 "$work/parts"/part-{1..3}.csv > "$work/merged.csv"
cmp "$work/whole.csv" "$work/merged.csv"
echo "slurm shards: a 3-task array job merged to the whole sweep ($(wc -l < "$work/whole.csv") lines)"
