"""The import job: map the shards with pgn-stats, reduce the parts bucket by bucket with
merge-parts as a tree, and merge the buckets' parts into the book with import-pgn --parts on this
machine. Parts move between workers as task results; scheduling, moving and spilling results and
running tasks again after a worker died are Dask's. A compressed file is decompressed once, here,
by booktool cut-pgn, and its shards are read while the cutting goes on."""

import fcntl
import os
import shutil
import subprocess
import sys
import threading
import uuid
from dataclasses import dataclass, field
from typing import Dict, List, Optional

from . import ranges, tasks
from .parts import PartError, files_read
from .sharding import InputError, Shard, local_path, plan_shards


@dataclass
class JobOptions:
    book: str
    files: List[str]  # paths or URLs
    scheduler: Optional[str] = None  # None: a LocalCluster of `workers` processes
    workers: int = 2
    shard_bytes: int = 256 << 20
    buckets: int = 1
    fan_in: int = 8  # parts one merge-parts task sums
    scratch: Optional[str] = None  # a folder here for the shards being cut and the buckets' sums
    keep_parts: bool = False
    booktool: str = "booktool"  # as the workers find it
    booktool_here: Optional[str] = None  # as this machine finds it (default: booktool)
    reading_args: List[str] = field(default_factory=list)  # reading options of booktool
    memory_args: List[str] = field(default_factory=list)  # --memory, for the readings only
    merge_args: List[str] = field(default_factory=list)  # merge options of import-pgn
    connect_timeout: float = 30  # seconds to reach the scheduler
    cut_threads: int = 0  # compressing threads of cut-pgn
    waiting_per_worker: int = 4  # cut shards handed over and not yet read, per worker


def check_inputs(options: JobOptions) -> None:
    """Refuses what would make every task fail, before any runs."""
    if not os.path.isfile(options.book):
        raise InputError(f"{options.book}: no such book file")
    if options.scratch and not os.path.isdir(options.scratch):
        raise InputError(f"{options.scratch}: no such folder")
    if options.buckets < 1 or options.fan_in < 2 or options.workers < 1:
        raise InputError("--buckets and --workers must be at least 1")


def check_sizes(parts: List[str], planned: Dict[str, int]) -> None:
    """Refuses parts that were read from a file at another size than the one it was cut at: the
    file changed while the job ran, and the shards no longer tile what was read. (The parts of one
    file read at different sizes never add up: merge-parts refuses them.)"""
    for part in parts:
        try:
            read = files_read(part)
        except (OSError, PartError) as error:
            raise tasks.BooktoolError(str(error)) from None
        for path, size in planned.items():
            if read.get(path) != size:
                found = "not at all" if path not in read else f"at {read[path]} bytes"
                raise InputError(f"{path} changed while the job ran: it was cut at {size} bytes and read {found}; "
                                 "the book is left as it was")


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
    name = options.booktool_here or options.booktool
    found = shutil.which(name)
    if found is None:
        raise InputError(f"{name}: booktool not found")
    return found


class Job:
    def __init__(self, client, options: JobOptions, folder: str, booktool_here: str):
        self.client = client
        self.options = options
        self.folder = folder  # here
        self.booktool_here = booktool_here
        self.token = os.path.basename(folder)[len("vbm-dask-"):]
        self.reads = []
        with open(options.book, "rb") as f:
            self.book = client.submit(tasks.hold, f.read(), key=f"book-{self.token}", pure=False)

    def next_name(self) -> str:
        return f"read-{len(self.reads):06d}.part"

    def submit_range(self, shard: Shard) -> None:
        o = self.options
        self.reads.append(
            self.client.submit(tasks.read_shard, o.booktool, self.token, self.book, shard.path, shard.begin, shard.end,
                               self.next_name(), o.reading_args + o.memory_args,
                               key=f"read-{self.token}-{len(self.reads)}", pure=False))

    def submit_cut(self, source: str) -> None:
        """Cuts a compressed file here and submits a read of each shard as soon as it is whole.
        Shards wait in Dask's memory only a few per worker ahead of the readers."""
        from dask.distributed import wait

        o = self.options
        path = local_path(source)
        command = [self.booktool_here, "cut-pgn", path or "-", "--out-dir", self.folder, "--shard-bytes",
                   str(o.shard_bytes), "--threads", str(o.cut_threads)]
        cutter = subprocess.Popen(command, stdin=subprocess.DEVNULL if path else subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        feeder = None
        if path is None:
            feeder = threading.Thread(target=feed, args=(source, cutter.stdin), daemon=True)
            feeder.start()
        waiting = []
        cutter_left_early = False
        try:
            for line in cutter.stdout:
                shard = line.decode().rstrip("\n")
                try:
                    with open(shard, "rb") as f:
                        data = f.read()
                except FileNotFoundError:
                    cutter_left_early = True
                    break  # a cutter that fails removes its shards: its message follows
                os.remove(shard)
                name = self.next_name()
                self.reads.append(
                    self.client.submit(tasks.read_data, o.booktool, self.token, self.book, data, name,
                                       o.reading_args + o.memory_args, key=f"read-{self.token}-{len(self.reads)}",
                                       pure=False))
                waiting = [f for f in waiting if not f.done()] + [self.reads[-1]]
                limit = o.waiting_per_worker * max(1, len(self.client.scheduler_info()["workers"]))
                if len(waiting) >= limit:
                    wait(waiting, return_when="FIRST_COMPLETED")
        except BaseException:
            cutter.kill()
            raise
        finally:
            if cutter_left_early:
                cutter.stdout.read()  # to its end, so that the cutter is not stopped by a full pipe
            error = cutter.stderr.read().decode().strip()
            cutter.wait()
            cutter.stdout.close()
            cutter.stderr.close()
            if feeder is not None:
                feeder.join()
        if cutter.returncode != 0:
            raise tasks.BooktoolError(f"booktool cut-pgn: {error or f'exit status {cutter.returncode}'}")
        if cutter_left_early:
            raise tasks.BooktoolError(f"booktool cut-pgn: {source}: a shard went missing while it was cut")

    def submit_reduction(self, bucket: int):
        """A tree of merges down to one part holding the bucket's keys."""
        o = self.options
        level = self.reads
        depth = 0
        while depth == 0 and o.buckets > 1 or len(level) > 1:
            depth += 1
            groups = [level[i:i + o.fan_in] for i in range(0, len(level), o.fan_in)]
            # The first level keeps the bucket's keys; the levels above get only those.
            buckets = o.buckets if depth == 1 else 1
            level = [
                self.client.submit(tasks.merge_parts, o.booktool, self.token,
                                   f"bucket-{bucket:04d}-level-{depth}-{i:06d}.part", group, buckets, bucket,
                                   key=f"merge-{self.token}-{bucket}-{depth}-{i}", pure=False)
                for i, group in enumerate(groups)
            ]
        return level[0]


def feed(url: str, pipe) -> None:
    """Copies the file at `url` into the cutter's standard input."""
    try:
        with ranges.open_url(url) as f:
            while True:
                data = f.read(1 << 20)
                if not data:
                    break
                pipe.write(data)
    except (OSError, ValueError):
        pass  # the cutter sees the stream end early, or has stopped
    finally:
        try:
            pipe.close()
        except OSError:
            pass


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
        return Client(options.scheduler, timeout=options.connect_timeout), None
    # Any free port: other clusters may run on this machine.
    cluster = LocalCluster(n_workers=options.workers, threads_per_worker=1, processes=True, dashboard_address=":0")
    return Client(cluster), cluster


def run(options: JobOptions, out=sys.stdout) -> str:
    """Runs the job and returns import-pgn's summary. Raises InputError before any task for a
    missing file or an unreachable scheduler, and before the final import for a file that changed
    while the job ran; tasks.BooktoolError when a task, the cutting or the final import failed
    (the book is written only by the final import, which saves it whole or not at all)."""
    from dask.distributed import progress, wait

    check_inputs(options)
    sizes: Dict[str, int] = {}
    shards = plan_shards(options.files, options.shard_bytes, sizes)
    booktool_here = local_booktool(options)
    parent = options.scratch or os.path.dirname(os.path.abspath(options.book))
    remove_leftovers(parent)
    folder, folder_lock = make_job_folder(parent, options.keep_parts)
    client = cluster = job = None
    futures = []
    try:
        try:
            client, cluster = make_client(options)
        except OSError as error:  # also the scheduler's time-out
            raise InputError(f"cannot reach the scheduler {options.scheduler}: {error}") from None
        print_dashboard(client, out)
        job = Job(client, options, folder, booktool_here)
        for shard in shards:
            if shard.compressed:
                job.submit_cut(shard.path)
            else:
                job.submit_range(shard)
        futures += job.reads
        finals = [job.submit_reduction(b) for b in range(options.buckets)]
        futures += finals
        print(f"{len(job.reads)} shards, {options.buckets} buckets", file=out, flush=True)
        progress(futures)
        print(file=out, flush=True)
        wait(futures)
        bucket_parts = []
        for final in finals:
            name, data = final.result()
            bucket_parts.append(os.path.join(folder, name))
            tasks.write_file(bucket_parts[-1], data)
        check_sizes(bucket_parts, sizes)
        args = ["import-pgn", options.book, "--parts", *bucket_parts, *options.reading_args, *options.merge_args]
        return tasks.run_booktool(booktool_here, args)
    finally:
        if client is not None:
            if job is not None:
                client.cancel(futures + [job.book])
                try:
                    client.run(tasks.remove_job_folder, job.token)
                except Exception:  # noqa: BLE001 - a worker that has gone keeps its folder
                    pass
            client.close()
        if cluster is not None:
            cluster.close()
        if not options.keep_parts:
            shutil.rmtree(folder, ignore_errors=True)
        os.close(folder_lock)
