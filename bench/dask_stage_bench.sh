#!/usr/bin/env bash
# The stages of the Dask import job one by one, in one process each, on one file: cutting a
# compressed file into shards (booktool cut-pgn), reading the shards (pgn-stats, one after the
# other: the rate of one reader), the reduce (merge-parts, eight parts a task as the job does) and
# the merge into the book (import-pgn --parts); and import-pgn on the file for comparison. Prints
# wall and processor seconds and PGN megabytes per second of each, and the cutting's rate over one
# reader's. Checks that the book is byte-identical to import-pgn's.
#
# Usage: bench/dask_stage_bench.sh BOOKTOOL FILE [SHARD_MB] [CUT_THREADS]
#   FILE         PGN, plain or compressed; a plain file is compressed with zstd -1 first
#   SHARD_MB     --shard-bytes of the cutting in MB (default 64)
#   CUT_THREADS  --threads of the cutting (default 0)
set -euo pipefail

usage="usage: $0 BOOKTOOL FILE [SHARD_MB] [CUT_THREADS]"
booktool=$(realpath "${1:?$usage}")
file=$(realpath "${2:?$usage}")
shard_mb=${3:-64}
threads=${4:-0}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if zstd -t -q "$file" 2>/dev/null || gzip -t "$file" 2>/dev/null || xz -t "$file" 2>/dev/null ||
   bzip2 -t "$file" 2>/dev/null; then
  input=$file
else
  input="$work/input.pgn.zst"
  zstd -q -1 "$file" -o "$input"
fi
echo "file: $file; shards of $shard_mb MB; cutting threads $threads"
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

declare -A wall cpu
timed() {  # timed STAGE COMMAND...: adds the command's wall and user+sys seconds to the stage
  local stage=$1 w u s
  shift
  /usr/bin/time -f "%e %U %S" "$@" > /dev/null 2> "$work/err" || { cat "$work/err" >&2; exit 1; }
  read -r w u s < <(tail -1 "$work/err")
  wall[$stage]=$(awk -v a="${wall[$stage]:-0}" -v b="$w" 'BEGIN { print a + b }')
  cpu[$stage]=$(awk -v a="${cpu[$stage]:-0}" -v b="$u" -v c="$s" 'BEGIN { print a + b + c }')
}

mkdir "$work/shards" "$work/parts"
: > "$work/one.cob"
: > "$work/job.cob"
timed import-pgn "$booktool" import-pgn "$work/one.cob" "$input"
timed cutting "$booktool" cut-pgn "$input" --out-dir "$work/shards" --shard-bytes $((shard_mb << 20)) --threads "$threads"
pgn_bytes=0
for shard in "$work"/shards/*.pgn.zst; do
  pgn_bytes=$((pgn_bytes + $(zstd -dc "$shard" | wc -c)))
  timed reading "$booktool" pgn-stats "$work/job.cob" "$shard" --out "$work/parts/$(basename "$shard").part"
done
level=("$work"/parts/*.part)
depth=0
while [ ${#level[@]} -gt 1 ]; do
  depth=$((depth + 1))
  next=()
  for ((i = 0; i < ${#level[@]}; i += 8)); do
    out="$work/parts/level-$depth-$i.part"
    timed reduce "$booktool" merge-parts "$out" "${level[@]:i:8}"
    next+=("$out")
  done
  level=("${next[@]}")
done
timed merge "$booktool" import-pgn "$work/job.cob" --parts "${level[@]}"
cmp -s "$work/one.cob" "$work/job.cob" || { echo "the stages' book differs from import-pgn's" >&2; exit 1; }

shards=$(ls "$work"/shards/*.pgn.zst | wc -l)
echo "$shards shards, $((pgn_bytes >> 20)) MB of PGN; the book is byte-identical to import-pgn's"
for stage in import-pgn cutting reading reduce merge; do
  [ -n "${wall[$stage]:-}" ] || continue
  awk -v n="$stage" -v w="${wall[$stage]}" -v c="${cpu[$stage]}" -v b="$pgn_bytes" \
    'BEGIN { printf "%-10s wall %8.3f s  cpu %8.3f s  %8.1f MB/s of PGN per wall s  %8.1f per cpu s\n",
             n, w, c, b / 1048576 / (w > 0 ? w : 1e-9), b / 1048576 / (c > 0 ? c : 1e-9) }'
done
awk -v cw="${wall[cutting]}" -v rw="${wall[reading]}" -v cc="${cpu[cutting]}" -v rc="${cpu[reading]}" \
  'BEGIN { printf "cutting over one reader: %.1f times by wall time, %.1f by cpu time\n", rw / cw, rc / cc }'
