"""The job's part folder: locked while its driver lives, so that a driver killed outright leaves a
folder the next job can tell and remove, while the folder of a job that runs (wherever it runs)
and one kept with --keep-parts stay. No cluster is started: the job stops where it would make one."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

from vbm_dask import job
from vbm_dask.sharding import InputError

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# A driver that makes its folder, writes a part into it and waits to be killed.
DRIVER = """
import sys, time
from vbm_dask import job
folder, lock = job.make_job_folder(sys.argv[1])
open(folder + "/read-000000.part", "w").write("x")
print(folder, flush=True)
time.sleep(60)
"""


class LeftoverTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vbm-leftover-test-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def killed_driver_folder(self) -> str:
        env = dict(os.environ, PYTHONPATH=HERE)
        child = subprocess.Popen([sys.executable, "-c", DRIVER, self.dir], stdout=subprocess.PIPE, text=True,
                                 cwd=HERE, env=env)
        folder = child.stdout.readline().strip()
        child.kill()
        child.wait()
        child.stdout.close()
        self.assertTrue(os.path.isfile(os.path.join(folder, "read-000000.part")))
        return folder

    def test_the_next_job_removes_a_killed_drivers_folder_and_no_other(self):
        killed = self.killed_driver_folder()
        live, live_lock = job.make_job_folder(self.dir)
        kept, kept_lock = job.make_job_folder(self.dir, keep=True)
        os.close(kept_lock)  # its job has ended
        notes = os.path.join(self.dir, "vbm-dask-notes.txt")
        open(notes, "w").close()
        book = os.path.join(self.dir, "book.cob")
        pgn = os.path.join(self.dir, "games.pgn")
        open(book, "wb").close()
        with open(pgn, "w") as f:
            f.write('[Event "a"]\n[Result "1-0"]\n\n1. e4 e5 1-0\n')
        options = job.JobOptions(book=book, files=[pgn], booktool=sys.executable)
        try:
            with mock.patch.object(job, "make_client", side_effect=OSError("no cluster here")):
                with self.assertRaises(InputError):
                    job.run(options)
        finally:
            os.close(live_lock)
        self.assertFalse(os.path.exists(killed))
        self.assertTrue(os.path.isdir(live), "a live job's folder stays")
        self.assertTrue(os.path.isdir(kept), "kept parts stay")
        self.assertTrue(os.path.isfile(notes))
        left = sorted(n for n in os.listdir(self.dir) if n.startswith("vbm-dask-"))
        self.assertEqual(left, sorted(os.path.basename(p) for p in (live, kept, notes)),
                         "the job removed its own folder when it stopped")


if __name__ == "__main__":
    unittest.main()
