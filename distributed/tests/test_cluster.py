"""The import job against a cluster of separate processes: a scheduler and two workers on
127.0.0.1, each worker with its own working and local directory, started here with Debian's
distributed; and the launcher vbm-dask.

The inputs reach the job as a compressed file (cut into many shards here), a plain file by
file:// URL and one served over HTTP, both read by byte range; no folder is shared through the
job. Every process started here is ended, also when a test fails."""

import functools
import http.server
import io
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

try:
    from tests.test_job import BOOKTOOL, make_games, write_wrapper
except ImportError:  # discovered with tests/ as the top folder
    from test_job import BOOKTOOL, make_games, write_wrapper
from vbm_dask import job, tasks

PACKAGE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LAUNCHER = os.path.join(PACKAGE, "vbm-dask")


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def read(path) -> bytes:
    with open(path, "rb") as f:
        return f.read()


@unittest.skipUnless(os.access(BOOKTOOL, os.X_OK), "VBM_BOOKTOOL must name the booktool program")
class ClusterTest(unittest.TestCase):
    SHARD_BYTES = 1500

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="vbm-dask-cluster-")
        cls.addClassCleanup(shutil.rmtree, cls.folder, True)
        cls.processes = []
        cls.workers = {}
        cls.addClassCleanup(cls.end_processes)
        inputs = os.path.join(cls.folder, "inputs")
        os.makedirs(inputs)
        for seed in range(3):
            with open(os.path.join(inputs, f"games{seed}.pgn"), "w") as f:
                f.write(make_games(seed + 10, 60))
        subprocess.run(["zstd", "-q", "--rm", os.path.join(inputs, "games2.pgn")], check=True)
        cls.compressed = os.path.join(inputs, "games2.pgn.zst")
        cls.plain = [os.path.join(inputs, "games0.pgn"), os.path.join(inputs, "games1.pgn")]
        cls.serve(inputs)
        cls.scheduler_file = os.path.join(cls.folder, "scheduler.json")
        cls.start([sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", "0",
                   "--dashboard-address", "127.0.0.1:0", "--scheduler-file", cls.scheduler_file], "scheduler")
        for i in range(2):
            cls.start_worker(i)
        cls.address = cls.wait_for_workers(2)

    @classmethod
    def serve(cls, folder):
        handler = functools.partial(QuietHandler, directory=folder)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        cls.addClassCleanup(server.server_close)
        cls.addClassCleanup(server.shutdown)
        cls.url = f"http://127.0.0.1:{server.server_address[1]}"

    @classmethod
    def start(cls, command, name, env=None):
        home = os.path.join(cls.folder, name)
        os.makedirs(home, exist_ok=True)
        log = open(os.path.join(home, "log"), "wb")
        process = subprocess.Popen(command, cwd=home, env=env, stdout=log, stderr=subprocess.STDOUT)
        log.close()
        cls.processes.append(process)
        return process

    @classmethod
    def start_worker(cls, i):
        env = dict(os.environ, PYTHONPATH=PACKAGE)
        # No nanny: a worker killed stays dead, as a machine that went away.
        cls.workers[i] = cls.start([sys.executable, "-m", "distributed.cli.dask_worker", "--scheduler-file",
                          cls.scheduler_file, "--host", "127.0.0.1", "--nthreads", "1", "--no-nanny",
                          "--no-dashboard", "--local-directory", os.path.join(cls.folder, f"worker{i}", "local")],
                         f"worker{i}", env)

    @classmethod
    def wait_for_workers(cls, count) -> str:
        from dask.distributed import Client

        deadline = time.monotonic() + 60
        while not os.path.exists(cls.scheduler_file):
            if time.monotonic() > deadline:
                raise RuntimeError("the scheduler did not start")
            time.sleep(0.1)
        with Client(scheduler_file=cls.scheduler_file, timeout=30) as client:
            client.wait_for_workers(count, timeout=60)
            return client.scheduler.address

    @classmethod
    def end_processes(cls):
        for process in cls.processes:
            if process.poll() is None:
                process.terminate()
        for process in cls.processes:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def setUp(self):
        self.here = tempfile.mkdtemp(dir=self.folder)
        self.devnull = open(os.devnull, "w")
        self.addCleanup(self.devnull.close)

    def inputs(self):
        return [self.compressed, "file://" + self.plain[0], f"{self.url}/games1.pgn",
                f"{self.url}/games2.pgn.zst"]

    def expected_path(self, args):
        book = os.path.join(self.here, "expected.cob")
        open(book, "wb").close()
        tasks.run_booktool(BOOKTOOL, ["import-pgn", book, self.compressed, *self.plain, self.compressed, *args])
        return book

    def expected_book(self, args):
        return read(self.expected_path(args))

    def job_options(self, book, booktool=BOOKTOOL, **extra):
        return job.JobOptions(book=book, files=self.inputs(), scheduler=self.address, shard_bytes=self.SHARD_BYTES,
                              booktool=booktool, **extra)

    def assert_workers_clean(self):
        """The job's folders on the workers are gone."""
        for i in range(2):
            local = os.path.join(self.folder, f"worker{i}", "local")
            left = [n for _, dirs, _ in os.walk(local) for n in dirs if n.startswith("vbm-dask-")]
            self.assertEqual(left, [], f"worker{i}")

    def test_same_book_as_one_process_from_shards_urls_and_a_cut_file(self):
        args = ["--values", "--weights", "wins"]
        expected = self.expected_book(args)
        got = os.path.join(self.here, "got.cob")
        open(got, "wb").close()
        done = subprocess.run([LAUNCHER, "import", got, *self.inputs(), "--scheduler", self.address, "--shard-mb",
                               str(self.SHARD_BYTES / (1 << 20)), "--buckets", "2", "--cut-threads", "1", "--booktool", BOOKTOOL,
                               *args],
                              cwd=self.here, capture_output=True, text=True, check=False)
        self.assertEqual(done.returncode, 0, done.stderr)
        shards = int(done.stdout.split(" shards")[0].split()[-1])
        self.assertGreater(shards, 12)  # both copies of the compressed file cut in several
        self.assertEqual(read(got), expected)
        self.assertEqual(read(got + ".stats"), read(os.path.join(self.here, "expected.cob.stats")))
        self.assertEqual(sorted(os.listdir(self.here)), ["expected.cob", "expected.cob.stats", "got.cob", "got.cob.stats"])
        self.assert_workers_clean()

    def test_a_worker_killed_mid_job_the_job_finishes(self):
        marker = os.path.join(self.folder, "killed")
        # The third read kills the worker that runs it (no nanny: its parent is the worker).
        killer = write_wrapper(self.folder, "killing-booktool", f"""
if args[0] == "pgn-stats" and args[args.index("--out") + 1].endswith("read-000002.part"):
    try:
        os.close(os.open({marker!r}, os.O_CREAT | os.O_EXCL))
    except FileExistsError:
        pass
    else:
        os.kill(os.getppid(), signal.SIGKILL)
        sys.exit(1)""")
        expected = self.expected_book([])
        got = os.path.join(self.here, "got.cob")
        open(got, "wb").close()
        try:
            job.run(self.job_options(got, booktool=killer), out=self.devnull)
            self.assertTrue(os.path.exists(marker))
            self.assertEqual(read(got), expected)
            self.assertEqual(sorted(w.poll() is None for w in self.workers.values()), [False, True])
        finally:
            # Two workers again for the other tests.
            for i, worker in list(self.workers.items()):
                if worker.poll() is not None:
                    self.start_worker(i)
            self.wait_for_workers(2)

    def test_an_unreachable_scheduler_is_named_and_the_book_stays(self):
        book = os.path.join(self.here, "book.cob")
        shutil.copyfile(self.expected_path([]), book)
        before = read(book)
        address = f"tcp://127.0.0.1:{free_port()}"
        done = subprocess.run([LAUNCHER, "import", book, self.plain[0], "--scheduler", address,
                               "--connect-timeout", "2", "--booktool", BOOKTOOL],
                              cwd=self.here, capture_output=True, text=True, check=False)
        self.assertEqual(done.returncode, 1)
        self.assertIn(f"vbm_dask: cannot reach the scheduler {address}", done.stderr)
        self.assertEqual(read(book), before)
        self.assertEqual(sorted(os.listdir(self.here)), ["book.cob", "expected.cob", "expected.cob.stats"])


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    """Files with range requests (bytes=BEGIN-END), as the servers of large files answer them."""

    def log_message(self, *args):
        pass

    def send_head(self):
        wanted = self.headers.get("Range", "")
        path = self.translate_path(self.path)
        if not wanted.startswith("bytes=") or not os.path.isfile(path):
            return super().send_head()
        with open(path, "rb") as f:
            data = f.read()
        begin, _, end = wanted[len("bytes="):].partition("-")
        begin = int(begin)
        end = min(len(data) - 1, int(end)) if end else len(data) - 1
        body = data[begin:end + 1]
        self.send_response(206)
        self.send_header("Content-Range", f"bytes {begin}-{end}/{len(data)}")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        return io.BytesIO(body)


class LauncherTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vbm-dask-launcher-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        # A python3 that cannot import dask, as a venv's may be.
        self.fake = write_fake_python(self.folder)

    def run_launcher(self, env):
        return subprocess.run([LAUNCHER, "--help"], env=env, capture_output=True, text=True, check=False)

    def test_finds_a_python_with_dask_past_the_first_on_the_path(self):
        env = dict(os.environ, PATH=f"{self.folder}:{os.environ.get('PATH', '/usr/bin:/bin')}")
        env.pop("VBM_PYTHON", None)
        done = self.run_launcher(env)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("usage: vbm-dask", done.stdout)

    def test_names_the_python_it_tried_and_what_to_install(self):
        done = self.run_launcher(dict(os.environ, VBM_PYTHON=self.fake))
        self.assertEqual(done.returncode, 1)
        self.assertIn(f"tried: {self.fake}", done.stderr)
        self.assertIn("python3-distributed", done.stderr)


def write_fake_python(folder) -> str:
    path = os.path.join(folder, "python3")
    with open(path, "w") as f:
        f.write("#!/bin/sh\necho \"No module named 'dask'\" >&2\nexit 1\n")
    os.chmod(path, 0o755)
    return path


if __name__ == "__main__":
    unittest.main()
