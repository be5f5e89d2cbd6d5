"""python3 -m vbm_dask import BOOK FILE... [options]: see the README."""

import argparse
import signal
import sys

from .job import JobOptions, run
from .sharding import InputError
from .tasks import BooktoolError

READING_VALUE_OPTIONS = ["max-plies", "default-elo", "prune", "min-elo", "min-time", "from-date",
                         "to-date"]
READING_FLAGS = ["only-existing", "deepest", "skip-unknown-results"]
MERGE_VALUE_OPTIONS = ["weights", "weight-relevance", "value-relevance", "min-games", "disable-new", "set-flags",
                       "flags-for"]
MERGE_FLAGS = ["values", "edit-manual"]


def parser() -> argparse.ArgumentParser:
    p = argparse.ArgumentParser(prog="vbm-dask",
                                description="The PGN import of booktool as a Dask job.")
    commands = p.add_subparsers(dest="command", required=True)
    job = commands.add_parser("import", help="read PGN files on Dask workers and merge them into BOOK",
                              description="Reads the PGN files in shards on Dask workers (booktool pgn-stats), "
                              "sums the parts bucket by bucket (booktool merge-parts) and merges them into "
                              "BOOK here (booktool import-pgn --parts). The book is the one booktool import-pgn "
                              "BOOK FILE... makes with the same options. Reading and merge options are those "
                              "of booktool import-pgn.")
    job.add_argument("book", metavar="BOOK")
    job.add_argument("files", metavar="FILE", nargs="+", help="a path, or a URL (file://, http(s)://) read by byte range")
    job.add_argument("--scheduler", metavar="tcp://HOST:8786",
                     help="the Dask scheduler; without it a LocalCluster is started here")
    job.add_argument("--connect-timeout", type=float, default=30, metavar="SECONDS",
                     help="how long to try to reach the scheduler (default 30)")
    job.add_argument("--workers", type=int, default=2, metavar="N",
                     help="workers of the LocalCluster, one thread each (default 2)")
    job.add_argument("--shard-mb", type=float, default=256, metavar="MB",
                     help="about this much PGN per read task (default 256); a compressed file is cut here as "
                     "it is decompressed, the plain ones are read by byte range")
    job.add_argument("--cut-threads", type=int, default=0, metavar="N",
                     help="threads that compress the shards cut from a compressed file, besides the cutting "
                     "one (booktool cut-pgn --threads; default 0)")
    job.add_argument("--buckets", type=int, default=1, metavar="N",
                     help="slices of the key space, each reduced by its own tree of merges (default 1)")
    job.add_argument("--scratch", metavar="FOLDER",
                     help="a folder here for the shards being cut and the buckets' sums (default: beside BOOK); "
                     "the parts move between the workers as Dask's task results")
    job.add_argument("--keep-parts", action="store_true", help="leave the buckets' sums behind")
    job.add_argument("--booktool", default="booktool", metavar="PATH",
                     help="booktool on the workers and here (default: found on the PATH)")
    job.add_argument("--memory", metavar="MB", help="memory of each reading (booktool --memory)")
    for name in READING_VALUE_OPTIONS + MERGE_VALUE_OPTIONS:
        job.add_argument(f"--{name}", metavar="VALUE")
    for name in READING_FLAGS + MERGE_FLAGS:
        job.add_argument(f"--{name}", action="store_true")
    return p


def booktool_args(namespace, values, flags):
    args = []
    for name in values:
        value = getattr(namespace, name.replace("-", "_"))
        if value is not None:
            args += [f"--{name}", value]
    for name in flags:
        if getattr(namespace, name.replace("-", "_")):
            args.append(f"--{name}")
    return args


def end_on_sigterm(signum, _frame):
    """kill ends the driver as Ctrl+C does: through the job's clean-up, which removes its parts."""
    sys.exit(128 + signum)


def main(argv=None) -> int:
    signal.signal(signal.SIGTERM, end_on_sigterm)
    a = parser().parse_args(argv)
    options = JobOptions(
        book=a.book, files=a.files, scheduler=a.scheduler, workers=a.workers,
        shard_bytes=max(1, int(a.shard_mb * (1 << 20))), buckets=a.buckets, scratch=a.scratch,
        keep_parts=a.keep_parts, booktool=a.booktool, connect_timeout=a.connect_timeout,
        cut_threads=a.cut_threads,
        reading_args=booktool_args(a, READING_VALUE_OPTIONS, READING_FLAGS),
        memory_args=["--memory", a.memory] if a.memory else [],
        merge_args=booktool_args(a, MERGE_VALUE_OPTIONS, MERGE_FLAGS))
    try:
        sys.stdout.write(run(options))
    except (InputError, BooktoolError) as error:
        print(f"vbm_dask: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
