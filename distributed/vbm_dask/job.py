"""The import job: map the shards with pgn-stats, reduce the parts bucket by bucket with
merge-parts as a tree, and merge the buckets' parts into the book with import-pgn --parts on this
machine. Scheduling, moving results and running tasks again after a worker died are Dask's."""

import fcntl
import os
import shutil
import subprocess
import sys
import uuid
from dataclasses import dataclass, field
from typing import List, Optional

from . import tasks
from .sharding import InputError, plan_shards


@dataclass
class JobOptions:
    book: str
    files: List[str]
    scheduler: Optional[str] = None  # None: a LocalCluster of `workers` processes
    workers: int = 2
    shard_bytes: int = 256 << 20
    buckets: int = 1
    fan_in: int = 8  # parts one merge-parts task sums
    scratch: Optional[str] = None  # a folder every worker reaches
    keep_parts: bool = False
    booktool: str = "booktool"  # as the workers find it
    reading_args: List[str] = field(default_factory=list)  # reading options of booktool
    memory_args: List[str] = field(default_factory=list)  # --memory, for the readings only
    merge_args: List[str] = field(default_factory=list)  # merge options of import-pgn


def check_inputs(options: JobOptions) -> None:
    """Refuses what would make every task fail, before any runs."""
    if not os.path.isfile(options.book):
        raise InputError(f"{options.book}: no such book file")
    if options.scheduler and not options.scratch:
        raise InputError("--scratch: with --scheduler, a folder that every worker can reach is needed")
    if options.scratch and not os.path.isdir(options.scratch):
        raise InputError(f"{options.scratch}: no such folder")
    if options.buckets < 1 or options.fan_in < 2 or options.workers < 1:
        raise InputError("--buckets and --workers must be at least 1")


FOLDER_PREFIX = "vbm-dask-"
KEEP_MARK = "keep-parts"  # in the folder of a job run with --keep-parts: never a leftover


def _lock_folder(path: str) -> Optional[int]:
    """A descriptor of the folder holding its lock, or None when another process holds it (or it
    cannot be locked, or the name meanwhile names another folder)."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC)
    except OSError:
        return None
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        here, held = os.stat(path, follow_symlinks=False), os.fstat(fd)
        if (here.st_dev, here.st_ino) == (held.st_dev, held.st_ino):
            return fd
    except OSError:
        pass
    os.close(fd)
    return None


def remove_leftovers(parent: str) -> None:
    """Removes the part folders of drivers that were killed: vbm-dask-* whose lock is free. A live
    job holds its folder's lock, whatever machine or container it runs in, and keeps it; so does
    a job that was to keep its parts."""
    try:
        names = os.listdir(parent)
    except OSError:
        return
    for name in names:
        path = os.path.join(parent, name)
        if not name.startswith(FOLDER_PREFIX) or os.path.islink(path) or not os.path.isdir(path):
            continue
        if os.path.lexists(os.path.join(path, KEEP_MARK)):
            continue
        fd = _lock_folder(path)
        if fd is not None:
            try:
                shutil.rmtree(path, ignore_errors=True)
            finally:
                os.close(fd)


def make_job_folder(parent: str, keep: bool = False):
    """A new folder for the job's parts and the descriptor holding its lock until the job ends (the
    kernel drops it however the driver ends, so the next job can tell a leftover)."""
    for _ in range(100):
        path = os.path.join(os.path.abspath(parent), FOLDER_PREFIX + uuid.uuid4().hex[:12])
        try:
            os.mkdir(path)
        except FileExistsError:
            continue
        fd = _lock_folder(path)
        if fd is not None:
            if keep:
                open(os.path.join(path, KEEP_MARK), "w").close()
            return path, fd
        # Another job's sweep took it before the lock and removes it.
    raise InputError(f"{parent}: cannot make a folder for the parts")


def local_booktool(options: JobOptions) -> str:
    found = shutil.which(options.booktool)
    if found is None:
        raise InputError(f"{options.booktool}: booktool not found")
    return found


class Job:
    def __init__(self, client, options: JobOptions, folder: str):
        self.client = client
        self.options = options
        self.folder = folder
        self.token = os.path.basename(folder)

    def part(self, name: str) -> str:
        return os.path.join(self.folder, name + ".part")

    def submit_reads(self, shards):
        o = self.options
        book = os.path.abspath(o.book)
        return [
            self.client.submit(tasks.read_shard, o.booktool, book, s.path, s.range_argument(),
                               self.part(f"read-{i:06d}"), o.reading_args + o.memory_args,
                               key=f"read-{self.token}-{i}", pure=False)
            for i, s in enumerate(shards)
        ]

    def submit_reduction(self, reads, bucket: int):
        """A tree of merges down to one part holding the bucket's keys."""
        o = self.options
        level = reads
        depth = 0
        while depth == 0 and o.buckets > 1 or len(level) > 1:
            depth += 1
            groups = [level[i:i + o.fan_in] for i in range(0, len(level), o.fan_in)]
            # The first level keeps the bucket's keys; the levels above get only those.
            buckets = o.buckets if depth == 1 else 1
            level = [
                self.client.submit(tasks.merge_parts, o.booktool,
                                   self.part(f"bucket-{bucket:04d}-level-{depth}-{i:06d}"), group, buckets, bucket,
                                   key=f"merge-{self.token}-{bucket}-{depth}-{i}", pure=False)
                for i, group in enumerate(groups)
            ]
        return level[0]


def print_dashboard(client, out) -> None:
    try:
        link = client.dashboard_link
    except (KeyError, AttributeError):  # the scheduler serves no dashboard
        print("Dashboard: not served by this scheduler", file=out, flush=True)
        return
    try:
        import bokeh  # noqa: F401
        note = ""
    except ImportError:
        note = " (its plots need Bokeh, which is not installed here)"
    print(f"Dashboard: {link}{note}", file=out, flush=True)


def make_client(options: JobOptions):
    from dask.distributed import Client, LocalCluster

    if options.scheduler:
        return Client(options.scheduler), None
    # Any free port: other clusters may run on this machine.
    cluster = LocalCluster(n_workers=options.workers, threads_per_worker=1, processes=True, dashboard_address=":0")
    return Client(cluster), cluster


def run(options: JobOptions, out=sys.stdout) -> str:
    """Runs the job and returns import-pgn's summary. Raises InputError before any task for a
    missing file, and tasks.BooktoolError when a task or the final import failed (the book is
    written only by the final import, which saves it whole or not at all)."""
    from dask.distributed import progress, wait

    check_inputs(options)
    shards = plan_shards(options.files, options.shard_bytes)
    booktool_here = local_booktool(options)
    parent = options.scratch or os.path.dirname(os.path.abspath(options.book))
    remove_leftovers(parent)
    folder, folder_lock = make_job_folder(parent, options.keep_parts)
    client = cluster = None
    futures = []
    try:
        try:
            client, cluster = make_client(options)
        except OSError as error:  # also the scheduler's time-out
            raise InputError(f"cannot reach the scheduler {options.scheduler}: {error}") from None
        print_dashboard(client, out)
        job = Job(client, options, folder)
        reads = job.submit_reads(shards)
        futures += reads
        finals = [job.submit_reduction(reads, b) for b in range(options.buckets)]
        futures += finals
        print(f"{len(shards)} shards, {options.buckets} buckets", file=out, flush=True)
        progress(futures)
        print(file=out, flush=True)
        wait(futures)
        bucket_parts = client.gather(finals)
        args = ["import-pgn", options.book, "--parts", *bucket_parts, *options.reading_args, *options.merge_args]
        return tasks.run_booktool(booktool_here, args)
    finally:
        if client is not None:
            if futures:
                client.cancel(futures)
            client.close()
        if cluster is not None:
            cluster.close()
        if not options.keep_parts:
            shutil.rmtree(folder, ignore_errors=True)
        os.close(folder_lock)
