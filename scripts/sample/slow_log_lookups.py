#!/usr/bin/env python3
"""The server's own time for the merge's code lookups, from a slow query log
written with long_query_time=0:

    slow_log_lookups.py SLOW.LOG
    -> lookups=9835 mean_us=41.2 median_us=38.0 rows_examined=1.0

A lookup is the statement "select * from tarifi where tarifa=..." (blanks and
line breaks aside). Query_time is measured inside the server, so network and
client time are not part of it.
"""
import re
import statistics
import sys

QUERY_TIME = re.compile(rb"^# Query_time: ([\d.]+) .*Rows_examined: (\d+)")
LOOKUP = re.compile(rb"^select\s+\*\s+from\s+tarifi\s+where\s+tarifa\s*=", re.IGNORECASE)


def timed_statements(data):
    """(seconds, rows examined, statement text) for every logged statement."""
    statements, current = [], None
    for line in data.split(b"\n"):
        timing = QUERY_TIME.match(line)
        if timing:
            current = [float(timing.group(1)), int(timing.group(2)), None, []]
            statements.append(current)
        elif current is None or line.startswith(b"# "):
            continue
        elif current[2] is None:
            if line.startswith(b"SET timestamp="):
                current[2] = True  # the statement's text follows
        else:
            current[3].append(line)
    return [(s, rows, b"\n".join(text)) for s, rows, _, text in statements]


def lookup_summary(data):
    lookups = [(s, rows) for s, rows, text in timed_statements(data) if LOOKUP.match(text)]
    if not lookups:
        raise ValueError("no lookup statement in the log")
    seconds = [s for s, _ in lookups]
    return {
        "lookups": len(lookups),
        "mean_us": round(statistics.mean(seconds) * 1e6, 1),
        "median_us": round(statistics.median(seconds) * 1e6, 1),
        "rows_examined": round(statistics.mean(rows for _, rows in lookups), 1),
    }


def main():
    if len(sys.argv) != 2:
        sys.exit(f"usage: {sys.argv[0]} SLOW.LOG")
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    try:
        print(" ".join(f"{key}={value}" for key, value in lookup_summary(data).items()))
    except ValueError as error:
        sys.exit(f"slow_log_lookups: {error}")


if __name__ == "__main__":
    main()
