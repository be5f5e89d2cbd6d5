"""What the job reads of booktool's part files: the PGN files a part was read from, with the size
each had when it was read (the part's header, laid out in src/import/pgn/pgn_part_file.h)."""

import os
import struct
from typing import Dict

MAGIC = b"VBMPART\x1a"
FORMAT_VERSION = 5
HEADER_BYTES = 88


class PartError(Exception):
    """A part whose header cannot be read as one of this format."""


def files_read(path: str) -> Dict[str, int]:
    """The files the part `path` was read from, each with its size in bytes when read."""
    with open(path, "rb") as f:
        header = f.read(HEADER_BYTES)
        if len(header) < HEADER_BYTES or not header.startswith(MAGIC):
            raise PartError(f"{path} is not a part file of PGN statistics")
        version, options_length = struct.unpack_from("<II", header, 8)
        if version != FORMAT_VERSION:
            raise PartError(f"{path} is a part file of format version {version}; this job reads version "
                            f"{FORMAT_VERSION}")
        (files_length,) = struct.unpack_from("<I", header, 48)
        f.seek(HEADER_BYTES + options_length)
        data = f.read(files_length)
    if len(data) != files_length:
        raise PartError(f"{path} is truncated: it ends inside its header")
    files = {}
    at = 0
    while at < len(data):
        if at + 12 > len(data):
            raise PartError(f"{path} is damaged: its list of files is cut short")
        size, length = struct.unpack_from("<QI", data, at)
        at += 12
        files[os.fsdecode(data[at:at + length])] = size
        at += length
    return files
