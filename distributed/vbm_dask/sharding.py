"""Cutting PGN inputs into the shards that the read tasks take: byte ranges of plain files
(paths or URLs), and for a compressed file the stream cut at game starts by booktool cut-pgn."""

import math
import os
from dataclasses import dataclass
from typing import Dict, List, Optional

from . import ranges

# The first bytes of the compressed files booktool reads (gzip, xz, zstd, bzip2), which it tells
# by these bytes whatever the file's name. A compressed file cannot be entered in the middle: it
# is decompressed once, here, and cut as a stream. A plain PGN file begins with none of them.
COMPRESSED_HEADS = (b"\x1f\x8b", b"\xfd7zXZ\x00", b"\x28\xb5\x2f\xfd", b"BZh")


class InputError(Exception):
    """An input the job refuses before any task runs."""


def is_url(source: str) -> bool:
    return "://" in source


def local_path(source: str) -> Optional[str]:
    """The path of a file:// URL or a path; None for other URLs."""
    if source.startswith("file://"):
        return source[len("file://"):]
    return None if is_url(source) else source


@dataclass(frozen=True)
class Shard:
    path: str  # a path or a URL
    begin: int = 0
    end: Optional[int] = None  # None: to the end of the file
    compressed: bool = False  # cut by cut-pgn here instead of read by range

    def range_argument(self) -> Optional[str]:
        """The --range of booktool pgn-stats, or None for the whole file."""
        if self.begin == 0 and self.end is None:
            return None
        return f"{self.begin}:{'' if self.end is None else self.end}"


def head_is_compressed(head: bytes) -> bool:
    # zstd's skippable frames: magic 0x184D2A50..5F, little end first.
    skippable = len(head) >= 4 and head[0] & 0xF0 == 0x50 and head[1:4] == b"\x2a\x4d\x18"
    return head.startswith(COMPRESSED_HEADS) or skippable


def is_compressed(path: str) -> bool:
    if is_url(path):
        with ranges.open_url(path) as f:
            return head_is_compressed(f.read(6))
    with open(path, "rb") as f:
        return head_is_compressed(f.read(6))


def shards_of_file(path: str, size: int, shard_bytes: int) -> List[Shard]:
    """Ranges of about shard_bytes that tile the file, the last one to the end; a compressed file
    is one shard that the job cuts as it decompresses it."""
    if is_compressed(path):
        return [Shard(path, compressed=True)]
    if size <= shard_bytes:
        return [Shard(path)]
    count = math.ceil(size / shard_bytes)
    step = math.ceil(size / count)
    bounds = [i * step for i in range(count)] + [None]
    return [Shard(path, bounds[i], bounds[i + 1]) for i in range(count)]


def file_size(source: str) -> int:
    """The size of a path or URL; InputError when there is no such file."""
    if not is_url(source):
        if not os.path.isfile(source):
            raise InputError(f"{source}: no such file")
        return os.path.getsize(source)
    try:
        return ranges.url_size(source)
    except ImportError as error:
        raise InputError(f"{source}: cannot read the URL here ({error}; install python3-fsspec, and "
                         "python3-aiohttp for http)") from None
    except (OSError, ValueError) as error:
        raise InputError(f"{source}: cannot be read ({error or type(error).__name__})") from None


def plan_shards(paths: List[str], shard_bytes: int, sizes: Optional[Dict[str, int]] = None) -> List[Shard]:
    """The shards of every file, in file order; `sizes`, when given, learns the size each plain
    local file (by the path its shards name) was cut at, which the parts read from it must name
    too. Raises InputError for a file that is missing or not a plain file, before anything is
    submitted."""
    if shard_bytes < 1:
        raise InputError("the shard size must be at least one byte")
    shards = []
    for path in paths:
        size = file_size(path)
        name = path if is_url(path) else os.path.abspath(path)
        file_shards = shards_of_file(name, size, shard_bytes)
        if sizes is not None and not is_url(path) and not file_shards[0].compressed:
            sizes[name] = size
        shards.extend(file_shards)
    return shards
