"""Cutting PGN files into byte ranges that booktool pgn-stats reads apart."""

import math
import os
from dataclasses import dataclass
from typing import Dict, List, Optional

# The first bytes of the compressed files booktool reads (gzip, xz, zstd, bzip2), which it tells
# by these bytes whatever the file's name. A compressed file cannot be entered in the middle: it
# is one shard. A plain PGN file begins with none of them.
COMPRESSED_HEADS = (b"\x1f\x8b", b"\xfd7zXZ\x00", b"\x28\xb5\x2f\xfd", b"BZh")


class InputError(Exception):
    """An input the job refuses before any task runs."""


@dataclass(frozen=True)
class Shard:
    path: str
    begin: int = 0
    end: Optional[int] = None  # None: to the end of the file

    def range_argument(self) -> Optional[str]:
        """The --range of booktool pgn-stats, or None for the whole file."""
        if self.begin == 0 and self.end is None:
            return None
        return f"{self.begin}:{'' if self.end is None else self.end}"


def is_compressed(path: str) -> bool:
    with open(path, "rb") as f:
        head = f.read(6)
    # zstd's skippable frames: magic 0x184D2A50..5F, little end first.
    skippable = len(head) >= 4 and head[0] & 0xF0 == 0x50 and head[1:4] == b"\x2a\x4d\x18"
    return head.startswith(COMPRESSED_HEADS) or skippable


def shards_of_file(path: str, size: int, shard_bytes: int) -> List[Shard]:
    """Ranges of about shard_bytes that tile the file; the last one runs to the end."""
    if is_compressed(path) or size <= shard_bytes:
        return [Shard(path)]
    count = math.ceil(size / shard_bytes)
    step = math.ceil(size / count)
    bounds = [i * step for i in range(count)] + [None]
    return [Shard(path, bounds[i], bounds[i + 1]) for i in range(count)]


def plan_shards(paths: List[str], shard_bytes: int, sizes: Optional[Dict[str, int]] = None) -> List[Shard]:
    """The shards of every file, in file order; `sizes`, when given, learns the size each file
    (by the path its shards name) was cut at. Raises InputError for a file that is missing or not
    a plain file, before anything is submitted."""
    if shard_bytes < 1:
        raise InputError("the shard size must be at least one byte")
    shards = []
    for path in paths:
        if not os.path.isfile(path):
            raise InputError(f"{path}: no such file")
        size = os.path.getsize(path)
        if sizes is not None:
            sizes[os.path.abspath(path)] = size
        shards.extend(shards_of_file(os.path.abspath(path), size, shard_bytes))
    return shards
