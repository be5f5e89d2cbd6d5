#!/usr/bin/env bash
# Runs one fixed set of booktool commands with two builds of the program and compares what they
# print (stdout, stderr, exit code) and every file they write, byte for byte. A refactoring that
# must not change behaviour passes when nothing differs.
#
# Usage: tools/compare_booktool.sh OLD_BOOKTOOL NEW_BOOKTOOL [PGN]
#   PGN   the games to build the books from; default $VBM_COMPARE_PGN, else
#         /work/shared/data/selfplay-2000.pgn
# With VBM_COMPARE_KEEP=1 the temporary folder (old/, new/, inputs/) is kept and named at the end.
#
# The inputs both programs share (the PGN book with random flags, comments, weights and values,
# an export file, a Polyglot book, a text file of move lines) are made once with OLD_BOOKTOOL and
# a fixed seed, so every run of the script compares the same commands on the same files.
# Exit status: 0 when everything is equal, 1 when something differs, 2 on a usage error.
set -euo pipefail

usage() {
  echo "usage: $0 OLD_BOOKTOOL NEW_BOOKTOOL [PGN]" >&2
  exit 2
}
[ $# -ge 2 ] && [ $# -le 3 ] || usage
old=$(realpath "$1")
new=$(realpath "$2")
pgn=$(realpath "${3:-${VBM_COMPARE_PGN:-/work/shared/data/selfplay-2000.pgn}}")
for f in "$old" "$new"; do [ -x "$f" ] || { echo "$0: not a program: $f" >&2; exit 2; }; done
[ -r "$pgn" ] || { echo "$0: cannot read $pgn" >&2; exit 2; }

work=$(mktemp -d)
if [ "${VBM_COMPARE_KEEP:-0}" = 1 ]; then
  trap 'echo "kept: $work"' EXIT
else
  trap 'rm -rf "$work"' EXIT
fi
inputs="$work/inputs"
mkdir -p "$inputs"
cp "$pgn" "$inputs/games.pgn"

# ---- Shared inputs --------------------------------------------------------------------------
# Sets value, flags (with comment code) and weight of every 12-byte record at random, from a
# fixed seed with a generator of its own, so the book is the same on every machine; about one
# entry in six keeps its value empty, one in eight gets weight 0. Then appends 40 entries with
# random keys (orphans for remove-orphans) and sorts the records by key.
randomise_book() {
  perl -e '
    use strict; use warnings;
    my ($in, $out) = @ARGV;
    open(my $f, "<:raw", $in) or die "$in: $!";
    local $/; my $data = <$f>; close $f;
    my $seed = 20231213;
    sub next_random { $seed = ($seed * 1103515245 + 12345) % 2147483648; return $seed >> 8; }
    my @records;
    for (my $i = 0; $i + 12 <= length($data); $i += 12) {
      my $key = substr($data, $i, 8);
      my $value = next_random() % 6 == 0 ? -32768 : next_random() % 801 - 400;
      my $flags = next_random() % 256;
      my $weight = next_random() % 8 == 0 ? 0 : next_random() % 256;
      push @records, $key . pack("s<CC", $value, $flags, $weight);
    }
    for (1 .. 40) {
      my $key = join("", map { chr(next_random() % 256) } 1 .. 8);
      push @records, $key . pack("s<CC", next_random() % 201 - 100, next_random() % 256, 1 + next_random() % 255);
    }
    @records = sort { substr($a, 0, 8) cmp substr($b, 0, 8) } @records;
    open(my $o, ">:raw", $out) or die "$out: $!";
    print $o @records; close $o;
  ' "$1" "$2"
}

(
  cd "$inputs"
  : > pgn.cob
  "$old" import-pgn pgn.cob games.pgn > /dev/null
  randomise_book pgn.cob random.cob
  "$old" export random.cob export.bin > /dev/null
  "$old" export-polyglot random.cob polyglot.bin > /dev/null
  cat > lines.txt << 'EOF'
; lines of play from the initial position
e2e4 e7e5 g1f3 b8c6 f1b5 a7a6
e2e4 c7c5- g1f3 d7d6 d2d4
d2d4 g8f6 c2c4 e7e6 b1c3 f8b4
e2e4 e7e5 e1e2 e8e7
g1f3 d7d5 g2g3 c8g4 f1g2 e7e6 e1g1
e2e4 e7e9
a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6 b7a8q
EOF
)

# ---- The commands ---------------------------------------------------------------------------
# run NAME ARGS...: runs the program in the current folder, keeping stdout, stderr and exit code.
run() {
  local name=$1
  shift
  set +e
  "$prog" "$@" > "$name.out" 2> "$name.err"
  echo $? > "$name.rc"
  set -e
}

# A fresh book NAME.cob: empty, or a copy of an input book.
empty_book() { : > "$1.cob"; }
book_from() { cp "$inputs/$2" "$1.cob"; }

run_all() {
  prog=$1
  local dir=$2
  mkdir -p "$dir"
  cd "$dir"
  cp "$inputs"/games.pgn "$inputs"/export.bin "$inputs"/polyglot.bin "$inputs"/lines.txt .

  empty_book pgn-default && run pgn-default import-pgn pgn-default.cob games.pgn
  empty_book pgn-deepest && run pgn-deepest import-pgn pgn-deepest.cob games.pgn --deepest
  empty_book pgn-plies && run pgn-plies import-pgn pgn-plies.cob games.pgn --max-plies 20
  empty_book pgn-values && run pgn-values import-pgn pgn-values.cob games.pgn --values
  empty_book pgn-wins && run pgn-wins import-pgn pgn-wins.cob games.pgn --weights wins
  empty_book pgn-elo && run pgn-elo import-pgn pgn-elo.cob games.pgn --weights elo --weight-relevance 30
  book_from pgn-again random.cob &&
    run pgn-again import-pgn pgn-again.cob games.pgn --values --value-relevance 40 --weights wins \
      --min-games 2 --disable-new black --set-flags P,F --flags-for all
  book_from pgn-stats random.cob && run pgn-stats pgn-stats pgn-stats.cob games.pgn
  book_from pgn-stats-deepest random.cob && run pgn-stats-deepest pgn-stats pgn-stats-deepest.cob games.pgn --deepest

  book_from random random.cob
  run stats stats random.cob
  run dump dump random.cob
  run list-start list random.cob
  run list-e4 list random.cob --line "e2e4"
  run list-sicilian list random.cob --line "e2e4 c7c5 g1f3"
  run list-fen list random.cob --fen "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"

  local op
  for op in "find-comment !" "find-comment ??" "find-comment *" "find-flag" "find-disabled" "minimax" \
    "minimax 0" "remove-orphans"; do
    local name="analyse-${op// /-}"
    name=${name//\!/x}
    name=${name//\?/q}
    name=${name//\*/star}
    book_from "$name" random.cob
    # The operation splits into its words; "*" must stay a mark, not become file names.
    set -f
    # shellcheck disable=SC2086
    run "$name" analyse "$name.cob" $op
    set +f
  done
  book_from analyse-line random.cob && run analyse-line analyse analyse-line.cob minimax 10 --line "e2e4 e7e5"
  book_from analyse-position random.cob &&
    run analyse-position analyse analyse-position.cob find-position "$("$prog" hash --line "g1f3 g8f6")"
  local firstKey
  firstKey=$(head -c 8 "$inputs/random.cob" | od -An -tx1 | tr -d ' \n')
  book_from analyse-move random.cob &&
    run analyse-move analyse analyse-move.cob find-move "0x$(echo "$firstKey" | sed 's/../&\n/g' | tac | tr -d '\n')"

  run export export random.cob export-out.bin
  run export-line export random.cob export-line.bin --line "d2d4"
  run export-exists export random.cob export-out.bin

  empty_book play-new && run play-new play play-new.cob --line "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1"
  empty_book play-auto && run play-auto play play-auto.cob --line "d2d4 d7d5 c2c4" --auto-priority
  book_from play-old random.cob && run play-old play play-old.cob --line "e2e4 c7c5 b1c3"
  empty_book play-bad && run play-bad play play-bad.cob --line "e2e4 e2e4"

  empty_book import-binary && run import-binary import-binary import-binary.cob export.bin
  book_from import-binary-old random.cob && run import-binary-old import-binary import-binary-old.cob export.bin
  empty_book import-text && run import-text import-text import-text.cob lines.txt
  book_from import-text-old random.cob && run import-text-old import-text import-text-old.cob lines.txt

  run export-polyglot export-polyglot random.cob polyglot-out.bin
  run export-polyglot-tournament export-polyglot random.cob polyglot-tournament.bin --tournament
  empty_book import-polyglot && run import-polyglot import-polyglot import-polyglot.cob polyglot.bin

  run hash-start hash
  run hash-line hash --line "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1"
  run hash-fen hash --fen "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
  run moves-start moves
  run moves-line moves --line "e2e4 d7d5 e4d5 c7c5"
  run moves-fen moves --fen "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
  run moves-promotion moves --fen "8/P6k/8/8/8/8/6Kp/8 w - - 0 1"
  run moves-bad-fen moves --fen "not a fen"

  cd - > /dev/null
}

run_all "$old" "$work/old"
run_all "$new" "$work/new"

# ---- Comparison -----------------------------------------------------------------------------
cd "$work"
status=0
files=0
while IFS= read -r -d '' f; do
  files=$((files + 1))
  rel=${f#old/}
  if [ ! -e "new/$rel" ]; then
    echo "only with $1: $rel"
    status=1
  elif ! cmp -s "$f" "new/$rel"; then
    echo "differs: $rel"
    case $rel in
      *.out | *.err | *.rc) diff -u "$f" "new/$rel" | head -20 ;;
    esac
    status=1
  fi
done < <(find old -type f -print0 | sort -z)
while IFS= read -r -d '' f; do
  rel=${f#new/}
  [ -e "old/$rel" ] || { echo "only with $2: $rel"; status=1; }
done < <(find new -type f -print0 | sort -z)

commands=$(find old -name '*.rc' | wc -l)
lines=$(cat old/*.out old/*.err | wc -l)
if [ $status -eq 0 ]; then
  echo "equal: $commands commands, $files files ($lines lines of output) byte for byte"
else
  echo "DIFFERENT (see above)"
fi
exit $status
