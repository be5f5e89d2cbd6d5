#!/usr/bin/env bash
# Checks that two builds of booktool read PGN files alike: pgn-stats output and the books that
# import-pgn writes, byte for byte, for a set of reading and merge options. For changes that must
# not change results (speed, memory). Extra arguments are passed to the second booktool only
# (for example --memory 1 to make it spill).
#
# Usage: bench/pgn_same_output.sh BOOKTOOL_BEFORE BOOKTOOL_AFTER PGN... [-- AFTER_OPTIONS...]
set -euo pipefail

before=${1:?usage: $0 BOOKTOOL_BEFORE BOOKTOOL_AFTER PGN... [-- AFTER_OPTIONS...]}
after=${2:?usage: $0 BOOKTOOL_BEFORE BOOKTOOL_AFTER PGN... [-- AFTER_OPTIONS...]}
shift 2
files=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do files+=("$1"); shift; done
[ $# -gt 0 ] && shift
extra=("$@")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

same() {  # same NAME FILE_A FILE_B
  if cmp -s "$2" "$3"; then
    echo "same      $1"
  else
    echo "DIFFERENT $1"
    failures=$((failures + 1))
  fi
}

stats_options=("" "--deepest" "--max-plies 20" "--default-elo 1500 --deepest")
for o in "${stats_options[@]}"; do
  : > "$work/empty.cob"
  # shellcheck disable=SC2086
  "$before" pgn-stats "$work/empty.cob" "${files[@]}" $o > "$work/a.txt"
  # shellcheck disable=SC2086
  "$after" pgn-stats "$work/empty.cob" "${files[@]}" $o "${extra[@]}" > "$work/b.txt"
  same "pgn-stats $o ($(wc -l < "$work/a.txt") lines)" "$work/a.txt" "$work/b.txt"
done

import_options=("" "--values" "--weights wins" "--weights elo --weight-relevance 30 --values --value-relevance 40"
                "--deepest --values" "--min-games 3 --weights wins --values" "--max-plies 30 --disable-new black --set-flags P,F"
                "--min-games 2 --weights elo --set-flags N --flags-for all --edit-manual")
for o in "${import_options[@]}"; do
  for side in before after; do
    # The statistics file of the option set before goes too: its warning would name the side's file.
    : > "$work/$side.cob"
    rm -f "$work/$side.cob.stats"
    if [ "$side" = before ]; then tool=$before; more=(); else tool=$after; more=("${extra[@]}"); fi
    # shellcheck disable=SC2086
    "$tool" import-pgn "$work/$side.cob" "${files[@]}" $o "${more[@]}" > "$work/$side.out" 2>&1 || true
    # A second reading into the book the first one made: old entries meet new statistics; then
    # only the moves the book has.
    # shellcheck disable=SC2086
    "$tool" import-pgn "$work/$side.cob" "${files[0]}" $o "${more[@]}" >> "$work/$side.out" 2>&1 || true
    # shellcheck disable=SC2086
    "$tool" import-pgn "$work/$side.cob" "${files[@]}" $o --only-existing "${more[@]}" >> "$work/$side.out" 2>&1 || true
  done
  same "import-pgn $o (book of $(($(stat -c %s "$work/before.cob") / 12)) entries)" "$work/before.cob" "$work/after.cob"
  same "import-pgn $o (summaries)" "$work/before.out" "$work/after.out"
  same "import-pgn $o (statistics beside the book)" "$work/before.cob.stats" "$work/after.cob.stats"
done
echo "$failures difference(s)"
[ "$failures" -eq 0 ]
