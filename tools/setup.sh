#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail

# stockfish: the UCI engine the engine tests run; Debian installs it as /usr/games/stockfish.
# polyglot and gnuchess-book: the Polyglot tests read and write books with that program and
# round-trip the public book of gnuchess-book.
# zlib1g-dev, libbz2-dev, liblzma-dev, libzstd-dev: reading compressed PGN files (.gz, .bz2, .xz,
# .zst); zstd: the compressed-input benchmark makes its .pgn.zst with it.
# python3-distributed and python3-dask: the PGN import as a Dask job (distributed/) and its tests.
# python3-fsspec and python3-aiohttp: the Dask job reads inputs given as URLs (file://, http(s)://).
# clang-format: ./test checks that the sources are formatted as .clang-format says.
# pgn-extract: its eco.pgn names the openings in the status bar and in `booktool list --stats`.
packages=(build-essential cmake libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev xvfb xauth stockfish
          clang-format polyglot gnuchess-book zlib1g-dev libbz2-dev liblzma-dev libzstd-dev zstd python3-distributed
          python3-dask python3-fsspec python3-aiohttp pgn-extract)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
