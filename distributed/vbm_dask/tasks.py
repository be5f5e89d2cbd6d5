"""The work of one task, run on a worker: booktool on part files in the shared scratch folder.

Each task writes one part under a name of its own; booktool writes it under a temporary name and
renames it when whole, so a task that Dask runs again after its worker died never leaves a part
that a later task could half read."""

import subprocess
from typing import List, Optional, Sequence


class BooktoolError(Exception):
    """booktool ran and failed; the message is its own."""


def run_booktool(booktool: str, args: Sequence[str]) -> str:
    try:
        done = subprocess.run([booktool, *args], capture_output=True, text=True, check=False)
    except OSError as error:
        raise BooktoolError(f"cannot run {booktool}: {error.strerror}") from None
    if done.returncode != 0:
        # The first paragraph: a usage error goes on with the command's help.
        message = done.stderr.strip().split("\n\n")[0] or f"exit status {done.returncode}"
        raise BooktoolError(f"booktool {args[0]}: {message}")
    return done.stdout


def read_shard(booktool: str, book: str, path: str, range_argument: Optional[str], out: str,
               reading_args: Sequence[str]) -> str:
    """The statistics of one shard as the part `out`; returns its path."""
    args = ["pgn-stats", book, path, "--out", out, *reading_args]
    if range_argument is not None:
        args += ["--range", range_argument]
    run_booktool(booktool, args)
    return out


def merge_parts(booktool: str, out: str, parts: List[str], buckets: int = 1, bucket: int = 0) -> str:
    """The sum of `parts` (only the keys of one bucket when buckets > 1) as the part `out`."""
    args = ["merge-parts", out, *parts]
    if buckets > 1:
        args += ["--buckets", str(buckets), "--bucket", str(bucket)]
    run_booktool(booktool, args)
    return out
