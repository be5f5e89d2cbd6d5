"""Where a range of a file reached by URL begins: the first game start at or after an offset,
with the lines before it read backwards for their context, in pieces smaller than the file."""

import functools
import http.server
import os
import shutil
import tempfile
import threading
import unittest
from unittest import mock

from vbm_dask import ranges

try:
    from tests.test_cluster import QuietHandler
    from tests.test_job import SHAPES, SHAPES_GAMES
except ImportError:  # discovered with tests/ as the top folder
    from test_cluster import QuietHandler
    from test_job import SHAPES, SHAPES_GAMES

DATA = SHAPES.encode()


def at(index: int) -> int:
    return len("".join(SHAPES_GAMES[:index]).encode())


A, B, C, D, E, F, G = range(1, 8)


def read(begin: int, end: int) -> bytes:
    return DATA[begin:end]


class GameStartTest(unittest.TestCase):
    def test_the_first_game_start_at_or_after_an_offset(self):
        end = len(DATA)
        cases = [  # offset, where the range begins
            (0, 0),  # the file's start, even before text outside games
            (1, at(A)),
            (at(A), at(A)),
            (at(A) + 1, at(B)),
            (at(B) + 3, at(C)),  # after a CRLF blank line
            (at(C) + 1, at(E)),  # d's tags across a blank line belong to c
            (at(D), at(E)),
            (at(E) + 1, at(G)),  # f follows e's movetext directly; then blank lines of spaces
            (at(F) - 3, at(G)),  # the same, from inside the movetext just before f
            (at(G) - 2, at(G)),  # inside the blank lines of spaces and tabs
            (at(G) + 1, end),
            (end, end),
            (end + 10, end),
        ]
        for chunk in (3, 1 << 16):  # lines and their context read across pieces
            with mock.patch.object(ranges, "CHUNK", chunk):
                for offset, expected in cases:
                    with self.subTest(chunk=chunk, offset=offset):
                        self.assertEqual(ranges.game_start(read, end, offset), expected)

    def test_ranges_cut_anywhere_tile_the_games(self):
        with mock.patch.object(ranges, "CHUNK", 5):
            for cut in range(len(DATA) + 1):
                first = ranges.game_start(read, len(DATA), cut)
                self.assertIn(first, [at(i) for i in range(A, G + 1)] + [0, len(DATA)], f"cut at {cut}")


class NoRangesHandler(QuietHandler):
    """A server that answers every request with the whole file."""

    def send_head(self):
        return http.server.SimpleHTTPRequestHandler.send_head(self)


class UrlTest(unittest.TestCase):
    def test_ranges_over_http_are_the_files_or_refused(self):
        folder = tempfile.mkdtemp(prefix="vbm-dask-ranges-")
        self.addCleanup(shutil.rmtree, folder, True)
        data = SHAPES.encode() * 200  # larger than one piece of the reading
        with open(os.path.join(folder, "games.pgn"), "wb") as f:
            f.write(data)
        tags = [i for i in range(1, len(data)) if data[i - 1:i + 1] == b"\n["]
        starts = [i for i in tags if ranges.game_start(lambda b, e: data[b:e], len(data), i) == i]
        begin = next(s for s in starts if s > len(data) // 3)
        end = next(s for s in starts if s > 2 * len(data) // 3)
        for name, handler, served in [("ranges served", QuietHandler, True),
                                      ("the whole file for every request", NoRangesHandler, False)]:
            with self.subTest(name):
                server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                                         functools.partial(handler, directory=folder))
                threading.Thread(target=server.serve_forever, daemon=True).start()
                self.addCleanup(server.server_close)
                self.addCleanup(server.shutdown)
                url = f"http://127.0.0.1:{server.server_address[1]}/games.pgn"
                if served:
                    self.assertEqual(ranges.fetch_games(url, begin - 3, end - 3), data[begin:end])
                    self.assertEqual(ranges.fetch_games(url, 0, None), data)
                else:
                    with self.assertRaisesRegex(OSError, url):
                        ranges.fetch_games(url, begin - 3, end - 3)


if __name__ == "__main__":
    unittest.main()
