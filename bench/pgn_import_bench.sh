#!/usr/bin/env bash
# booktool import-pgn into an empty book (default options) against polyglot make-book on the same
# PGN file, alternating, in the same run. Prints each run and the medians: seconds (wall and
# user CPU), games per second and peak memory (maximum resident set size).
#
# Usage: bench/pgn_import_bench.sh BOOKTOOL [PGN] [COPIES] [RUNS]
#   PGN     default ../shared/data/selfplay-2000.pgn beside the repository
#   COPIES  the file is concatenated this many times (default 1)
#   RUNS    runs of each program (default 5)
set -euo pipefail

booktool=${1:?usage: $0 BOOKTOOL [PGN] [COPIES] [RUNS]}
source_pgn=${2:-$(dirname "$0")/../../shared/data/selfplay-2000.pgn}
copies=${3:-1}
runs=${4:-5}
polyglot=${POLYGLOT:-/usr/games/polyglot}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pgn="$work/games.pgn"
for _ in $(seq "$copies"); do cat "$source_pgn"; echo; done > "$pgn"
games=$(grep -c '^\[Event ' "$pgn")
echo "file: $copies x $(basename "$source_pgn"), $games games, $(du -h "$pgn" | cut -f1)"

measure() {  # prints "wall user maxrss_kb" of the command; wall to the millisecond (time(1) gives 10 ms)
  local start end
  start=$EPOCHREALTIME
  /usr/bin/time -f '%U %M' -o "$work/time" "$@" > /dev/null 2> "$work/err" || { cat "$work/err" >&2; exit 1; }
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" -v t="$(cat "$work/time")" 'BEGIN { printf "%.3f %s\n", e - s, t }'
}

: > "$work/vbm" ; : > "$work/poly"
for run in $(seq "$runs"); do
  rm -f "$work/book.cob" "$work/book.bin"
  : > "$work/book.cob"
  measure "$booktool" import-pgn "$work/book.cob" "$pgn" >> "$work/vbm"
  measure "$polyglot" make-book -pgn "$pgn" -bin "$work/book.bin" -min-game 1 >> "$work/poly"
  echo "run $run: booktool $(tail -1 "$work/vbm")   polyglot $(tail -1 "$work/poly")   (wall s, user s, KB)"
done

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
summary() {
  local file=$1 name=$2
  local wall user rss
  wall=$(cut -d' ' -f1 "$file" | median)
  user=$(cut -d' ' -f2 "$file" | median)
  rss=$(cut -d' ' -f3 "$file" | median)
  awk -v n="$name" -v w="$wall" -v u="$user" -v r="$rss" -v g="$games" \
    'BEGIN { printf "%-9s median wall %.3f s (%.0f games/s), user %.2f s (%.0f games/s), peak %.1f MB\n", n, w, g / w, u, g / u, r / 1024 }'
}
summary "$work/vbm" booktool
summary "$work/poly" polyglot
vbm_wall=$(cut -d' ' -f1 "$work/vbm" | median)
poly_wall=$(cut -d' ' -f1 "$work/poly" | median)
vbm_user=$(cut -d' ' -f2 "$work/vbm" | median)
poly_user=$(cut -d' ' -f2 "$work/poly" | median)
awk -v a="$vbm_wall" -v b="$poly_wall" 'BEGIN { printf "games/s booktool / polyglot (wall): %.2f\n", b / a }'
awk -v a="$vbm_user" -v b="$poly_user" 'BEGIN { printf "games/s booktool / polyglot (user CPU): %.2f\n", b / a }'
