#!/usr/bin/env bash
# The PGN import as a Dask job (distributed/vbm-dask) on a LocalCluster of 1 and of 2
# workers against booktool import-pgn in one process, on the same generated games into an empty
# book, alternating, in the same run. Checks that every book is byte-identical to the single
# process's and prints each run and the medians of the wall time and of the machine's processor
# time during each run (so: a quiet machine).
#
# Usage: bench/dask_import_bench.sh BOOKTOOL MAKE_GAMES [GAMES] [RUNS] [SHARD_MB] [BUCKETS]
#   GAMES     games make_games writes (default 50000)
#   RUNS      runs of each (default 3)
#   SHARD_MB  --shard-mb of the job (default 16)
#   BUCKETS   --buckets of the job (default 2)
set -euo pipefail

booktool=$(realpath "${1:?usage: $0 BOOKTOOL MAKE_GAMES [GAMES] [RUNS] [SHARD_MB] [BUCKETS]}")
make_games=${2:?usage: $0 BOOKTOOL MAKE_GAMES [GAMES] [RUNS] [SHARD_MB] [BUCKETS]}
games=${3:-50000}
runs=${4:-3}
shard_mb=${5:-16}
buckets=${6:-2}
launcher=$(cd "$(dirname "$0")/../distributed" && pwd)/vbm-dask

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pgn="$work/games.pgn"
"$make_games" "$games" > "$pgn"
echo "file: $games games from make_games, $(du -h "$pgn" | cut -f1); job: --shard-mb $shard_mb --buckets $buckets"
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

busy() {  # the machine's busy processor seconds so far (user, nice, system, irq, softirq)
  awk -v hz="$(getconf CLK_TCK)" '/^cpu / { print ($2 + $3 + $4 + $7 + $8) / hz }' /proc/stat
}

wall() {  # runs the command, prints its wall seconds and the machine's processor seconds meanwhile
  # The job's processes (scheduler, nannies, workers, booktool tasks) are not all children the
  # launcher waits for, so their processor time is read from the whole machine: run it quiet.
  local start end cpu0 cpu1
  cpu0=$(busy)
  start=$EPOCHREALTIME
  "$@" > /dev/null 2> "$work/err" || { cat "$work/err" >&2; exit 1; }
  end=$EPOCHREALTIME
  cpu1=$(busy)
  awk -v s="$start" -v e="$end" -v a="$cpu0" -v b="$cpu1" 'BEGIN { printf "%.3f %.2f\n", e - s, b - a }'
}

job() {  # job WORKERS BOOK
  wall "$launcher" import "$2" "$pgn" --workers "$1" --shard-mb "$shard_mb" --buckets "$buckets" \
    --scratch "$work" --booktool "$booktool"
}

: > "$work/one" ; : > "$work/w1" ; : > "$work/w2"
for run in $(seq "$runs"); do
  for name in one w1 w2; do rm -f "$work/$name.cob"; : > "$work/$name.cob"; done
  wall "$booktool" import-pgn "$work/one.cob" "$pgn" >> "$work/one"
  job 1 "$work/w1.cob" >> "$work/w1"
  job 2 "$work/w2.cob" >> "$work/w2"
  cmp -s "$work/one.cob" "$work/w1.cob" && cmp -s "$work/one.cob" "$work/w2.cob" ||
    { echo "run $run: the job's book differs from import-pgn's" >&2; exit 1; }
  echo "run $run (wall s, processor s): import-pgn $(tail -1 "$work/one")   job 1 worker $(tail -1 "$work/w1")   job 2 workers $(tail -1 "$work/w2")   (books identical)"
done

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
one_wall=$(cut -d' ' -f1 "$work/one" | median)
one_cpu=$(cut -d' ' -f2 "$work/one" | median)
for name in one w1 w2; do
  label=$(case $name in one) echo "import-pgn";; w1) echo "job, 1 worker";; w2) echo "job, 2 workers";; esac)
  awk -v n="$label" -v w="$(cut -d' ' -f1 "$work/$name" | median)" -v c="$(cut -d' ' -f2 "$work/$name" | median)" \
    -v g="$games" -v ow="$one_wall" -v oc="$one_cpu" \
    'BEGIN { printf "%-15s median wall %.3f s (%.0f games/s, %.2f times import-pgn), processor %.2f s (%.2f times)\n",
             n, w, g / w, w / ow, c, c / oc }'
done
