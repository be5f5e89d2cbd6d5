#!/usr/bin/env bash
# booktool import-pgn of a PGN file and of the same file compressed (zstd by default), whole
# processes into an empty book with default options, alternating runs. Prints each run, the
# medians (wall and user CPU seconds, peak memory) and the ratio compressed / plain of the wall
# times: reading a .pgn.zst should cost at most 1.2 times the plain file.
#
# Usage: bench/compressed_input_bench.sh BOOKTOOL [PGN] [COPIES] [RUNS] [FORMAT]
#   PGN     default ../shared/data/selfplay-2000.pgn (beside the repository)
#   COPIES  the file is concatenated this many times (default 1)
#   RUNS    runs of each (default 9)
#   FORMAT  zst (default), gz, bz2 or xz; the compressing tool must be installed
set -euo pipefail

booktool=${1:?usage: $0 BOOKTOOL [PGN] [COPIES] [RUNS] [FORMAT]}
source_pgn=${2:-../shared/data/selfplay-2000.pgn}
copies=${3:-1}
runs=${4:-9}
format=${5:-zst}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pgn="$work/games.pgn"
for _ in $(seq "$copies"); do cat "$source_pgn"; echo; done > "$pgn"
case "$format" in
  zst) zstd -q -o "$pgn.zst" "$pgn" ;;
  gz) gzip -k "$pgn" ;;
  bz2) bzip2 -k "$pgn" ;;
  xz) xz -k "$pgn" ;;
  *) echo "unknown format $format" >&2; exit 2 ;;
esac
packed="$pgn.$format"
games=$(grep -c '^\[Event ' "$pgn")
echo "file: $copies x $(basename "$source_pgn"), $games games, $(du -h "$pgn" | cut -f1); .$format $(du -h "$packed" | cut -f1)"

measure() {  # prints "wall user maxrss_kb" of the command; wall to the millisecond
  local start end
  start=$EPOCHREALTIME
  /usr/bin/time -f '%U %M' -o "$work/time" "$@" > /dev/null 2> "$work/err" || { cat "$work/err" >&2; exit 1; }
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" -v t="$(cat "$work/time")" 'BEGIN { printf "%.3f %s\n", e - s, t }'
}

: > "$work/plain" ; : > "$work/packed"
for run in $(seq "$runs"); do
  rm -f "$work/book.cob"; : > "$work/book.cob"
  measure "$booktool" import-pgn "$work/book.cob" "$pgn" >> "$work/plain"
  rm -f "$work/book.cob"; : > "$work/book.cob"
  measure "$booktool" import-pgn "$work/book.cob" "$packed" >> "$work/packed"
  echo "run $run: plain $(tail -1 "$work/plain")   .$format $(tail -1 "$work/packed")   (wall s, user s, KB)"
done

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
summary() {
  local file=$1 name=$2
  awk -v n="$name" -v w="$(cut -d' ' -f1 "$file" | median)" -v u="$(cut -d' ' -f2 "$file" | median)" \
      -v r="$(cut -d' ' -f3 "$file" | median)" -v g="$games" \
    'BEGIN { printf "%-6s median wall %.3f s (%.0f games/s), user %.2f s, peak %.1f MB\n", n, w, g / w, u, r / 1024 }'
}
summary "$work/plain" plain
summary "$work/packed" ".$format"
awk -v a="$(cut -d' ' -f1 "$work/packed" | median)" -v b="$(cut -d' ' -f1 "$work/plain" | median)" \
  'BEGIN { printf "wall time .%s / plain: %.2f\n", "'"$format"'", a / b }'
