"""The PGN import of booktool as a Dask job: shards of PGN files read on workers, their part
files summed bucket by bucket, and the sum merged into the book on the machine that holds it."""
