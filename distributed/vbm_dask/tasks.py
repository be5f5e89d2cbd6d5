"""The work of one task, run on a worker: booktool on files in the worker's own local folder.

Parts travel as task results, (name, bytes) pairs that Dask moves between workers and spills to
their local disks when large; no folder is shared. Each task writes its files under names of its
own in a folder of the job inside the worker's local directory and removes them before it
returns, so a task that Dask runs again after its worker died starts afresh."""

import os
import shutil
import subprocess
import tempfile
from typing import List, Optional, Sequence, Tuple

from . import ranges

Part = Tuple[str, bytes]  # the name the part had where it was written, and its bytes


class BooktoolError(Exception):
    """booktool ran and failed; the message is its own."""


WARNED = 3  # booktool's exit status when it did its work with a warning


def run_booktool(booktool: str, args: Sequence[str]) -> str:
    try:
        done = subprocess.run([booktool, *args], capture_output=True, text=True, check=False)
    except OSError as error:
        raise BooktoolError(f"cannot run {booktool}: {error.strerror}") from None
    # 3: the command did its work and warned on stderr, as for a shard that holds no game.
    if done.returncode not in (0, WARNED):
        # The first paragraph: a usage error goes on with the command's help.
        message = done.stderr.strip().split("\n\n")[0] or f"exit status {done.returncode}"
        raise BooktoolError(f"booktool {args[0]}: {message}")
    return done.stdout


def job_folder(token: str) -> str:
    """The job's folder in this worker's local directory (the system's temporary folder outside
    a worker)."""
    try:
        from distributed import get_worker

        base = get_worker().local_directory
    except ValueError:  # not on a worker
        base = tempfile.gettempdir()
    folder = os.path.join(base, f"vbm-dask-{token}")
    os.makedirs(folder, exist_ok=True)
    return folder


def remove_job_folder(token: str) -> None:
    shutil.rmtree(job_folder(token), ignore_errors=True)


def hold(data: bytes) -> bytes:
    """A task whose result is `data`: Dask copies it to the workers that need it and, when the
    worker holding it dies, makes it again from the task."""
    return data


def write_file(path: str, data: bytes) -> None:
    temporary = f"{path}.tmp-{os.getpid()}"
    with open(temporary, "wb") as f:
        f.write(data)
    os.replace(temporary, path)


def book_file(folder: str, book: bytes) -> str:
    """The book's copy on this worker, written once for all the job's reads here."""
    path = os.path.join(folder, "book.cob")
    if not os.path.exists(path):
        write_file(path, book)
    return path


def take_part(path: str) -> Part:
    with open(path, "rb") as f:
        data = f.read()
    os.remove(path)
    return os.path.basename(path), data


def read_shard(booktool: str, token: str, book: bytes, source: str, begin: int, end: Optional[int],
               name: str, reading_args: Sequence[str]) -> Part:
    """The statistics of the games that start in [begin, end) of `source` (a path this worker
    reads, or a URL it reads by byte range; end None: to the end) as the part `name`."""
    folder = job_folder(token)
    out = os.path.join(folder, name)
    args = ["pgn-stats", book_file(folder, book)]
    if "://" in source:
        pgn = os.path.join(folder, name + ".pgn")
        try:
            games = ranges.fetch_games(source, begin, end)
        except OSError as error:
            raise BooktoolError(str(error)) from None
        write_file(pgn, games)
        args += [pgn]
    else:
        pgn = None
        args += [source]
        if begin != 0 or end is not None:
            args += ["--range", f"{begin}:{'' if end is None else end}"]
    try:
        run_booktool(booktool, [*args, "--out", out, *reading_args])
    finally:
        if pgn is not None:
            os.remove(pgn)
    return take_part(out)


def read_data(booktool: str, token: str, book: bytes, data: bytes, name: str, reading_args: Sequence[str]) -> Part:
    """The statistics of a shard cut from a compressed file, handed over as its bytes."""
    folder = job_folder(token)
    shard = os.path.join(folder, name + ".pgn.zst")
    out = os.path.join(folder, name)
    write_file(shard, data)
    try:
        run_booktool(booktool, ["pgn-stats", book_file(folder, book), shard, "--out", out, *reading_args])
    finally:
        os.remove(shard)
    return take_part(out)


def merge_parts(booktool: str, token: str, name: str, parts: List[Part], buckets: int = 1, bucket: int = 0) -> Part:
    """The sum of `parts` (only the keys of one bucket when buckets > 1) as the part `name`."""
    folder = job_folder(token)
    paths = []
    try:
        for part_name, data in parts:
            paths.append(os.path.join(folder, part_name))
            write_file(paths[-1], data)
        args = ["merge-parts", os.path.join(folder, name), *paths]
        if buckets > 1:
            args += ["--buckets", str(buckets), "--bucket", str(bucket)]
        run_booktool(booktool, args)
    finally:
        for path in paths:
            os.remove(path)
    return take_part(os.path.join(folder, name))
