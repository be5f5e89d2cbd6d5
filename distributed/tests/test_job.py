"""The import job on a LocalCluster of two workers, against booktool import-pgn in one process:
the same book for several option sets and shard sizes that cut games, a worker killed in the
middle of a read, a damaged part, and a missing file.

booktool is named by VBM_BOOKTOOL (CTest sets it)."""

import gzip
import io
import os
import random
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

from vbm_dask import job, tasks
from vbm_dask.sharding import InputError, Shard, plan_shards

BOOKTOOL = os.environ.get("VBM_BOOKTOOL", "")

# Opening lines the games follow for a while, so that positions repeat across games and files.
LINES = [
    "e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O Be7",
    "e4 c5 Nf3 d6 d4 cxd4 Nxd4 Nf6 Nc3 a6",
    "d4 d5 c4 e6 Nc3 Nf6 Bg5 Be7 e3 O-O",
    "d4 Nf6 c4 g6 Nc3 Bg7 e4 d6 Nf3 O-O",
    "c4 e5 Nc3 Nf6 g3 d5 cxd5 Nxd5 Bg2 Nb6",
    "Nf3 d5 g3 Nf6 Bg2 e6 O-O Be7 d3 O-O",
    "e4 e6 d4 d5 Nc3 Bb4 e5 c5 a3 Bxc3+",
]
RESULTS = ["1-0", "0-1", "1/2-1/2", "*"]

# Games in the shapes a range must not cut wrongly: text outside games, CRLF lines, tags that go
# on across a blank line (the next game's tags join the game above), a tag line right after a
# movetext, blank lines holding spaces, a last line without a line end.
SHAPES_GAMES = [
    "junk before the first game\n\n",
    "[Event \"a\"]\n[Result \"1-0\"]\n\n1. e4 {+0.30/12} e5 2. Nf3 Nc6 1-0\n\n",
    "[Event \"b\"]\r\n[Result \"0-1\"]\r\n\r\n1. d4 d5 2. c4 {+0.12/9} e6 0-1\r\n\r\n",
    "[Event \"c\"]\n[Result \"1-0\"]\n\n",
    "[Event \"d\"]\n[BlackElo \"1800\"]\n\n1. e4 c5 2. Nf3 d6 *\n\n",
    "[Event \"e\"]\n\n1. e4 e5 *\n",
    "[Event \"f\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nf6 3. Nxe5 1-0\n \n\t\n",
    "[Event \"g\"]\n[WhiteElo \"2100\"]\n\n1. c4 {+0.1/5} e5 {+0.2/8} 2. Nc3 0-1",
]
SHAPES = "".join(SHAPES_GAMES)


def make_games(seed: int, count: int) -> str:
    """Games with Elo tags and dates now and then, evaluations with depths, movetext over several lines."""
    rng = random.Random(seed)
    games = []
    for i in range(count):
        moves = rng.choice(LINES).split()[: rng.randint(2, 10)]
        result = rng.choice(RESULTS)
        tags = [f'[Event "g{seed}-{i}"]', f'[Result "{result}"]']
        if rng.random() < 0.6:
            tags.append(f'[WhiteElo "{rng.randint(1500, 2800)}"]')
            tags.append(f'[BlackElo "{rng.randint(1500, 2800)}"]')
        if i % 3:
            tags.append(f'[Date "{2000 + (7 * seed + i) % 25}.??.??"]')
        words = []
        for ply, move in enumerate(moves):
            if ply % 2 == 0:
                words.append(f"{ply // 2 + 1}.")
            words.append(move)
            if rng.random() < 0.5:
                words.append(f"{{{rng.uniform(-1.5, 1.5):+.2f}/{rng.randint(5, 30)}}}")
        lines = [" ".join(words[j:j + 6]) for j in range(0, len(words), 6)]
        games.append("\n".join(tags) + "\n\n" + "\n".join(lines) + f" {result}\n")
    return "\n".join(games)


def write_wrapper(folder: str, name: str, body: str) -> str:
    """A booktool stand-in that runs `body` (Python, with `args`) and then the real booktool."""
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(f"#!{sys.executable}\nimport os, signal, sys\nargs = sys.argv[1:]\n{body}\n"
                f"os.execv({BOOKTOOL!r}, [{BOOKTOOL!r}] + args)\n")
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


@unittest.skipUnless(os.access(BOOKTOOL, os.X_OK), "VBM_BOOKTOOL must name the booktool program")
class ImportJobTest(unittest.TestCase):
    SHARD_BYTES = 1000  # every file is cut into several ranges

    @classmethod
    def setUpClass(cls):
        from dask.distributed import LocalCluster

        cls.cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=":0")
        cls.folder = tempfile.mkdtemp(prefix="vbm-dask-test-")
        cls.files = []
        for seed in range(3):
            path = os.path.join(cls.folder, f"games{seed}.pgn")
            with open(path, "w") as f:
                f.write(make_games(seed, 30))
            cls.files.append(path)
        # A compressed file is read whole, as one shard.
        cls.compressed = os.path.join(cls.folder, "games3.pgn.gz")
        with gzip.open(cls.compressed, "wt") as f:
            f.write(make_games(3, 30))

    @classmethod
    def tearDownClass(cls):
        cls.cluster.close()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def setUp(self):
        self.scratch = tempfile.mkdtemp(dir=self.folder)
        self.devnull = open(os.devnull, "w")
        self.addCleanup(self.devnull.close)

    def book_copy(self, name: str, source: str = "") -> str:
        path = os.path.join(self.scratch, name)
        if source:
            shutil.copyfile(source, path)
        else:
            open(path, "wb").close()
        return path

    def options(self, book, files, booktool=BOOKTOOL, **extra) -> job.JobOptions:
        return job.JobOptions(book=book, files=files, scheduler=self.cluster.scheduler_address, scratch=self.scratch,
                              shard_bytes=self.SHARD_BYTES, booktool=booktool, **extra)

    def single_process(self, book, files, args):
        tasks.run_booktool(BOOKTOOL, ["import-pgn", book, *files, *args])

    def read(self, path) -> bytes:
        with open(path, "rb") as f:
            return f.read()

    def assert_scratch_empty(self):
        """Only the books (and their statistics) are left: the job removed its parts."""
        self.assertEqual([n for n in os.listdir(self.scratch) if not n.endswith((".cob", ".cob.stats"))], [])

    def test_ranges_cut_games(self):
        # The shards' boundaries fall inside games, not only between them.
        starts = set()
        for path in self.files:
            text = self.read(path)
            starts.update((path, i) for i in range(len(text)) if text.startswith(b"[Event", i))
        shards = plan_shards(self.files + [self.compressed], self.SHARD_BYTES)
        inner = [s for s in shards if s.begin and (s.path, s.begin) not in starts]
        self.assertGreater(len(inner), 3)
        self.assertEqual([s for s in shards if s.path == self.compressed], [Shard(self.compressed, compressed=True)])

    def test_same_book_as_one_process(self):
        base = self.book_copy("base.cob")
        self.single_process(base, self.files[:1], ["--weights", "wins"])
        cases = [  # name, starting book, reading options, merge options, buckets
            ("defaults", "", [], [], 1),
            ("weights from wins with values", "", [], ["--weights", "wins", "--values", "--value-relevance", "30"], 3),
            ("only existing into a non-empty book", base, ["--only-existing", "--default-elo", "1700"],
             ["--weights", "elo", "--weight-relevance", "50", "--values"], 2),
            ("values of the deepest searches", "", ["--deepest"], ["--values"], 2),
        ]
        for name, start, reading, merging, buckets in cases:
            with self.subTest(name):
                files = self.files + [self.compressed]
                expected = self.book_copy("expected.cob", start)
                self.single_process(expected, files, reading + merging)
                got = self.book_copy("got.cob", start)
                options = self.options(got, files, buckets=buckets, reading_args=reading, merge_args=merging)
                summary = job.run(options, out=self.devnull)
                self.assertIn("Entries in the book:", summary)
                self.assertEqual(self.read(got), self.read(expected))
                self.assertEqual(self.read(got + ".stats"), self.read(expected + ".stats"))
                self.assertNotEqual(self.read(got), self.read(start) if start else b"")
                self.assert_scratch_empty()

    def test_command_line_forwards_the_options(self):
        args = ["--weights", "elo", "--values", "--max-plies", "6", "--min-games", "2", "--min-elo", "1700"]
        expected = self.book_copy("expected.cob")
        self.single_process(expected, self.files, args)
        got = self.book_copy("got.cob")
        here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        done = subprocess.run([sys.executable, "-m", "vbm_dask", "import", got, *self.files, "--scheduler",
                               self.cluster.scheduler_address, "--scratch", self.scratch, "--shard-mb", "0.002",
                               "--buckets", "2", "--booktool", BOOKTOOL, *args],
                              cwd=here, capture_output=True, text=True, check=False)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("Dashboard: http", done.stdout)
        self.assertIn("Moves merged:", done.stdout)
        self.assertEqual(self.read(got), self.read(expected))

    def test_a_worker_killed_during_a_read_is_replaced(self):
        marker = os.path.join(self.folder, "killed")
        # The first read leaves a half-written part under its temporary name and kills its worker.
        killer = write_wrapper(self.folder, "killing-booktool", f"""
if args[0] == "pgn-stats":
    try:
        os.close(os.open({marker!r}, os.O_CREAT | os.O_EXCL))
    except FileExistsError:
        pass
    else:
        out = args[args.index("--out") + 1]
        with open(out + ".tmp-0-0", "wb") as half:
            half.write(b"VBMPART")
        os.kill(os.getppid(), signal.SIGKILL)
        sys.exit(1)""")
        expected = self.book_copy("expected.cob")
        self.single_process(expected, self.files, ["--values"])
        got = self.book_copy("got.cob")
        options = self.options(got, self.files, booktool=killer, buckets=2)
        options.merge_args = ["--values"]
        job.run(options, out=self.devnull)
        self.assertTrue(os.path.exists(marker))
        self.assertEqual(self.read(got), self.read(expected))
        self.assert_scratch_empty()

    def test_a_damaged_part_stops_the_job_by_name_and_the_book_stays(self):
        # The read of the second shard damages its part after writing it.
        damaging = write_wrapper(self.folder, "damaging-booktool", """
if args[0] == "pgn-stats" and args[args.index("--out") + 1].endswith("read-000001.part"):
    import subprocess
    out = args[args.index("--out") + 1]
    code = subprocess.call([%r] + args)
    with open(out, "r+b") as part:
        part.seek(-5, 2)
        byte = part.read(1)
        part.seek(-5, 2)
        part.write(bytes([byte[0] ^ 1]))
    sys.exit(code)""" % BOOKTOOL)
        book = self.book_copy("book.cob")
        self.single_process(book, self.files[:1], [])
        before = self.read(book)
        with self.assertRaises(tasks.BooktoolError) as raised:
            job.run(self.options(book, self.files, booktool=damaging), out=self.devnull)
        self.assertRegex(str(raised.exception), r"read-000001\.part is damaged")
        self.assertEqual(self.read(book), before)
        self.assert_scratch_empty()

    def test_a_file_that_changes_while_the_job_runs_stops_it(self):
        # A file of one shard changes just before it is read: its part stands for another file.
        small = os.path.join(self.scratch, "small.pgn")
        for name, change in [("grown", "f.write(data + data)"), ("cut short", "f.write(data[:len(data) // 2])")]:
            with self.subTest(name):
                with open(small, "w") as f:
                    f.write(make_games(7, 2))
                size = os.path.getsize(small)
                self.assertLess(size, self.SHARD_BYTES)
                changing = write_wrapper(self.folder, "changing-booktool", f"""
if args[0] == "pgn-stats" and args[2] == {small!r}:
    with open(args[2], "rb") as f:
        data = f.read()
    with open(args[2], "wb") as f:
        {change}""")
                book = self.book_copy("book.cob")
                self.single_process(book, self.files[:1], [])
                before = self.read(book)
                with self.assertRaises(InputError) as raised:
                    job.run(self.options(book, [self.files[0], small], booktool=changing, buckets=2),
                            out=self.devnull)
                self.assertRegex(str(raised.exception),
                                 f"^{re.escape(small)} changed while the job ran: it was cut at {size} bytes and read at "
                                 r"\d+ bytes; the book is left as it was$")
                self.assertEqual(self.read(book), before)
                os.remove(small)
                self.assert_scratch_empty()

    def test_shards_are_read_while_the_cutting_goes_on(self):
        started = os.path.join(self.scratch, "a read started")
        # The cutting hands over its first shard and then waits for a read to begin.
        overlapping = write_wrapper(self.folder, "overlapping-booktool", f"""
if args[0] == "pgn-stats":
    open({started!r}, "w").close()
elif args[0] == "cut-pgn":
    import subprocess, time
    cutter = subprocess.Popen([{BOOKTOOL!r}] + args, stdout=subprocess.PIPE)
    for n, line in enumerate(cutter.stdout):
        sys.stdout.buffer.write(line)
        sys.stdout.flush()
        deadline = time.monotonic() + 30
        while n == 0 and not os.path.exists({started!r}):
            if time.monotonic() > deadline:
                cutter.kill()
                sys.exit("no shard was read while the cutting went on")
            time.sleep(0.05)
    sys.exit(cutter.wait())""")
        big = os.path.join(self.folder, "games-200.pgn.gz")
        with gzip.open(big, "wt") as f:
            f.write(make_games(7, 200))
        expected = self.book_copy("expected.cob")
        self.single_process(expected, [big], [])
        got = self.book_copy("got.cob")
        out = io.StringIO()
        job.run(self.options(got, [big], booktool=overlapping), out=out)
        self.assertTrue(os.path.exists(started))
        os.remove(started)
        self.assertRegex(out.getvalue(), r"\n([1-9]\d+) shards, 1 buckets\n")
        self.assertEqual(self.read(got), self.read(expected))
        self.assert_scratch_empty()

    def test_a_damaged_compressed_file_stops_the_job_by_name_and_the_book_stays(self):
        cut_short = os.path.join(self.scratch, "cut-short.pgn.gz")
        with open(self.compressed, "rb") as f:
            data = f.read()
        with open(cut_short, "wb") as f:
            f.write(data[: len(data) // 2])
        # The cutting's output held back until it has failed and removed the shards it named.
        late = write_wrapper(self.folder, "late-booktool", f"""
if args[0] == "cut-pgn":
    import subprocess
    done = subprocess.run([{BOOKTOOL!r}] + args, capture_output=True)
    sys.stdout.buffer.write(done.stdout)
    sys.stderr.buffer.write(done.stderr)
    sys.exit(done.returncode)""")
        book = self.book_copy("book.cob")
        self.single_process(book, self.files[:1], [])
        before = self.read(book)
        for name, booktool in [("as it cuts", BOOKTOOL), ("after the shards were removed", late)]:
            with self.subTest(name):
                with self.assertRaises(tasks.BooktoolError) as raised:
                    job.run(self.options(book, [self.files[1], cut_short], booktool=booktool), out=self.devnull)
                self.assertIn(f"{cut_short}: the compressed data ends early", str(raised.exception))
                self.assertEqual(self.read(book), before)
        os.remove(cut_short)
        self.assert_scratch_empty()

    def test_a_url_read_by_ranges_gives_the_games_of_the_file(self):
        path = os.path.join(self.scratch, "shapes.pgn")
        with open(path, "w", newline="") as f:
            f.write(SHAPES * 3)
        expected = self.book_copy("expected.cob")
        self.single_process(expected, [path], ["--values"])
        for shard_bytes in (7, 40, 101):
            with self.subTest(shard_bytes=shard_bytes):
                got = self.book_copy("got.cob")
                options = self.options(got, ["file://" + path], merge_args=["--values"])
                options.shard_bytes = shard_bytes
                job.run(options, out=self.devnull)
                self.assertEqual(self.read(got), self.read(expected))
        os.remove(path)
        self.assert_scratch_empty()

    def test_a_missing_file_is_refused_before_any_task(self):
        book = self.book_copy("book.cob")
        missing = os.path.join(self.folder, "missing.pgn")
        with self.assertRaises(InputError) as raised:
            job.run(self.options(book, [self.files[0], missing]), out=self.devnull)
        self.assertIn(missing, str(raised.exception))
        self.assertEqual(os.listdir(self.scratch), ["book.cob"])
        self.assertEqual(self.read(book), b"")


if __name__ == "__main__":
    unittest.main()
