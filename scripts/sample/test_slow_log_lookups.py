"""Server time of the code lookups, read from a slow query log."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from slow_log_lookups import lookup_summary  # noqa: E402


def entry(seconds, rows, text):
    return (b"# User@Host: root[root] @  [127.0.0.1]\n"
            b"# Thread_id: 15  Schema: baza  QC_hit: No\n"
            b"# Query_time: %.6f  Lock_time: 0.000000  Rows_sent: 1  Rows_examined: %d\n"
            b"# Rows_affected: 0  Bytes_sent: 20\n"
            b"SET timestamp=1797124021;\n" % (seconds, rows) + text + b";\n")


# Two lookups (the server's multi-line text), an update and a lookup-like
# statement on another table; the log reopened in between.
SLOW_LOG = (
    b"mariadbd, Version: 10.11.19-MariaDB-0+deb12u1 (Debian 12). started with:\n"
    b"Tcp port: 3306  Unix socket: /run/mysqld/mysqld.sock\n"
    b"Time\t\t    Id Command\tArgument\n"
    b"# Time: 261213  1:07:01\n"
    + entry(0.000040, 1, b"select *\r\nfrom tarifi\r\nwhere tarifa='0101210000'")
    + entry(0.250000, 9969, b"UPDATE tarifi SET stapka=5 WHERE id=1")
    + b"Time\t\t    Id Command\tArgument\n"
    + entry(0.000060, 3, b"select *\r\nfrom tarifi\r\nwhere tarifa='0101291000'")
    + entry(0.900000, 9969, b"select * from tarifi2 where tarifa='0101291000'")
)


class SlowLogLookupsTest(unittest.TestCase):
    def test_only_lookups_on_tarifi_count(self):
        self.assertEqual(lookup_summary(SLOW_LOG),
                         {"lookups": 2, "mean_us": 50.0, "median_us": 50.0, "rows_examined": 2.0})

    def test_log_without_lookups_is_refused(self):
        with self.assertRaises(ValueError):
            lookup_summary(entry(0.1, 1, b"select 1"))


if __name__ == "__main__":
    unittest.main()
