"""Where a range of a file reached by URL begins: the first game start at or after an offset,
with the lines before it read backwards for their context, in pieces smaller than the file."""

import io
import unittest
from unittest import mock

from vbm_dask import ranges

try:
    from tests.test_job import SHAPES, SHAPES_GAMES
except ImportError:  # discovered with tests/ as the top folder
    from test_job import SHAPES, SHAPES_GAMES

DATA = SHAPES.encode()


def at(index: int) -> int:
    return len("".join(SHAPES_GAMES[:index]).encode())


A, B, C, D, E, F, G = range(1, 8)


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
                        self.assertEqual(ranges.game_start(io.BytesIO(DATA), end, offset), expected)

    def test_ranges_cut_anywhere_tile_the_games(self):
        f = io.BytesIO(DATA)
        with mock.patch.object(ranges, "CHUNK", 5):
            for cut in range(len(DATA) + 1):
                first = ranges.game_start(f, len(DATA), cut)
                self.assertIn(first, [at(i) for i in range(A, G + 1)] + [0, len(DATA)], f"cut at {cut}")


if __name__ == "__main__":
    unittest.main()
