"""Byte ranges of a PGN file reached by URL (fsspec: file://, http(s)://...), read by a worker
with range requests: the games that start in [begin, end) as booktool pgn-stats --range reads
them from a local file. A game starts at the file's start, or at a line beginning with "[" whose
line before is blank and whose last non-blank line before does not begin with "["."""

from typing import Callable, Optional

CHUNK = 1 << 16

# Reads the bytes [begin, end) of a file.
Read = Callable[[int, int], bytes]


def is_blank(line: bytes) -> bool:
    if line.endswith(b"\r"):  # one '\r' before the line end is not part of the line
        line = line[:-1]
    return not line.strip(b" \t")


class Tracker:
    """Follows lines in order and tells which of them start a game."""

    def __init__(self, previous_blank: bool = False, last_non_blank_ends_tags: bool = False):
        self.previous_blank = previous_blank
        self.last_non_blank_ends_tags = last_non_blank_ends_tags

    def starts_game(self, line: bytes) -> bool:
        tag = line.startswith(b"[")
        starts = tag and self.previous_blank and self.last_non_blank_ends_tags
        if is_blank(line):
            self.previous_blank = True
        else:
            self.previous_blank = False
            self.last_non_blank_ends_tags = not tag
        return starts


def context_before(read: Read, line_start: int) -> Tracker:
    """What the lines before the line start `line_start` tell the tracker."""
    if line_start == 0:
        return Tracker()
    size = CHUNK
    while True:
        begin = max(0, line_start - size)
        lines = read(begin, line_start)[:-1].split(b"\n")  # the last line end dropped
        if begin > 0:
            lines = lines[1:]  # may have been cut
        previous_blank = is_blank(lines[-1]) if lines else True
        for line in reversed(lines):
            if not is_blank(line):
                return Tracker(previous_blank, not line.startswith(b"["))
        if begin == 0:
            return Tracker(previous_blank, False)
        size *= 4


def game_start(read: Read, size: int, offset: int) -> int:
    """The offset of the first game that starts at or after `offset`, or `size` when none does."""
    if offset <= 0:
        return 0
    if offset >= size:
        return size
    # The first line that starts at or after the offset.
    at = offset - 1
    while True:
        chunk = read(at, min(size, at + CHUNK))
        newline = chunk.find(b"\n")
        if newline >= 0:
            at += newline + 1
            break
        at += len(chunk)
        if at >= size:
            return size
    tracker = context_before(read, at)
    carry = b""
    position = at  # of the start of carry
    while position < size:
        chunk = carry + read(position + len(carry), min(size, position + len(carry) + CHUNK))
        lines = chunk.split(b"\n")
        last_whole = len(lines) - 1 if position + len(chunk) < size else len(lines)
        for line in lines[:last_whole]:
            if tracker.starts_game(line):
                return position
            position += len(line) + 1
        carry = b"\n".join(lines[last_whole:]) if last_whole < len(lines) else b""
        if last_whole == len(lines):
            break
    return size


def open_url(url: str):
    import fsspec

    return fsspec.open(url, "rb").open()


def url_size(url: str) -> int:
    import fsspec

    fs, path = fsspec.core.url_to_fs(url)
    return int(fs.size(path))


def range_reader(url: str) -> Read:
    """Reads byte ranges of the file at `url`, each asked for exactly, so that a server that
    ignores range requests is found out instead of read from the wrong place."""
    import fsspec

    fs, path = fsspec.core.url_to_fs(url)

    def read(begin: int, end: int) -> bytes:
        if end <= begin:
            return b""
        try:
            data = fs.cat_file(path, start=begin, end=end)
        except ValueError as error:  # fsspec's word for a server that answers with the whole file
            raise OSError(f"{url}: {error}") from None
        if len(data) != end - begin:
            raise OSError(f"{url}: {end - begin} bytes asked at {begin}, {len(data)} given: are range "
                          "requests served?")
        return data

    return read


def fetch_games(url: str, begin: int, end: Optional[int]) -> bytes:
    """The bytes of the games that start in [begin, end) of the file at `url`."""
    size = url_size(url)
    read = range_reader(url)
    first = game_start(read, size, begin)
    last = size if end is None else game_start(read, size, end)
    return read(first, max(first, last))
