"""The benchmark's SQL paths against a real MariaDB server (MYSQL_HOST,
MYSQL_TCP_PORT and MYSQL_PWD as exported by `scripts/testdb env`):
replaying an extracted log keeps every byte, and the set-based update reaches
the state the program's merge defines.
"""
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from extract_log import parse_entries, replay_script, replay_statements  # noqa: E402
from make_sample import TARIFI  # noqa: E402

SCRATCH = "sample_paths_test"


def mariadb(script, *options):
    missing = [v for v in ("MYSQL_HOST", "MYSQL_TCP_PORT", "MYSQL_PWD") if v not in os.environ]
    if missing:
        raise AssertionError(f"{', '.join(missing)} not set: start a server with scripts/testdb "
                             "and export its variables (scripts/testdb env DIR)")
    done = subprocess.run(["mariadb", "--no-defaults", "--protocol=tcp", "-uroot", "-N", "-B",
                           *options], input=script, capture_output=True, check=False)
    if done.returncode:
        raise AssertionError(done.stderr.decode(errors="replace"))
    return [line.split(b"\t") for line in done.stdout.splitlines()]


def fresh_scratch():
    mariadb(f"DROP DATABASE IF EXISTS {SCRATCH}; CREATE DATABASE {SCRATCH};".encode())


class ReplayTest(unittest.TestCase):
    def test_replay_keeps_windows_1251_bytes_and_line_breaks(self):
        fresh_scratch()
        text = "тарифа 2020\r\nit's".encode("cp1251").replace(b"'", b"\\'")
        log = (b"\t\t     5 Connect\troot@127.0.0.1 on " + SCRATCH.encode() + b" using TCP/IP\n"
               b"\t\t     5 Query\tCREATE TABLE t (s varchar(40)) DEFAULT CHARSET=cp1251\n"
               b"\t\t     5 Query\tinsert into t\r\nvalues ('" + text + b"')\n"
               b"\t\t     5 Quit\t\n")
        script = replay_script(replay_statements(parse_entries(log), 5))
        mariadb(script, "--binary-mode", "--default-character-set=cp1251")
        rows = mariadb(f"SELECT HEX(s) FROM {SCRATCH}.t".encode())
        self.assertEqual(rows, [["тарифа 2020\r\nit's".encode("cp1251").hex().upper().encode()]])


# Staged: A (two rows, in 2019), B (a row not in the 2019 tariff), N (new).
# C is in the table only.
TABLE_ROWS = """INSERT INTO tarifi (tarifa, tar1, tar2, tar3, tar4, opis, stapka, em, ddv,
  y2006, y2019, vaziod, vazido) VALUES
('0102292100', '0102', '29', '21', '00', 'A1', 5, 'PCS', 5, 1, 1, '2006-01-01', '2019-12-31'),
('0102292100', '0102', '29', '21', '00', 'A2', 7, 'KGM', 18, 1, 1, '2010-01-01', '2019-12-31'),
('0203000000', '0203', '00', '00', '00', 'B', 3, 'KGM', 18, 1, 0, '2006-01-01', '2012-12-31'),
('0304000000', '0304', '00', '00', '00', 'C', 9, 'LTR', 18, 1, 1, '2006-01-01', '2019-12-31');
"""
LIST = ("INSERT INTO `tarifa2020` VALUES\r\n('0101210000','PCS',0,5),\r\n"
        "('0102292100','KGM',12.5,18),\r\n('0203000000','PCS',2.1,5)")
COLUMNS = ("tarifa, opis, stapka, em, ddv, y2006, y2019, y2020, cs2019, em2019, vaziod, vazido,"
           " concat(tar1, '/', tar2, '/', tar3, '/', tar4)")


class SetBasedUpdateTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        fresh_scratch()
        with open(os.path.join(HERE, "set_based.sql"), encoding="utf-8") as f:
            script = f.read().replace("-- @LIST@\n", LIST + "\n")
        mariadb((TARIFI + TABLE_ROWS
                 + script).encode("utf-8"), "--default-character-set=utf8mb4", SCRATCH)
        cls.rows = [[v.decode() for v in row] for row in mariadb(
            f"SELECT {COLUMNS} FROM tarifi ORDER BY id".encode(),
            "--default-character-set=utf8mb4", SCRATCH)]

    def test_rows_after_the_update(self):
        self.assertEqual(self.rows, [
            # Both rows of a twin code take the 2020 values; vaziod stays.
            ["0102292100", "A1", "12.50", "KGM", "18", "1", "1", "1", "5.00", "PCS",
             "2006-01-01", "2020-12-31", "0102/29/21/00"],
            ["0102292100", "A2", "12.50", "KGM", "18", "1", "1", "1", "7.00", "KGM",
             "2010-01-01", "2020-12-31", "0102/29/21/00"],
            # Not in the 2019 tariff: updated, but nothing kept aside.
            ["0203000000", "B", "2.10", "PCS", "5", "1", "0", "1", "0.00", "",
             "2006-01-01", "2020-12-31", "0203/00/00/00"],
            # Not in the 2020 list: untouched but for the 2019 copy.
            ["0304000000", "C", "9.00", "LTR", "18", "1", "1", "0", "9.00", "LTR",
             "2006-01-01", "2019-12-31", "0304/00/00/00"],
            ["0101210000", "тарифа 2020", "0.00", "PCS", "5", "0", "0", "1", "0.00", "",
             "2020-01-01", "2020-12-31", "0101/21/00/00"],
        ])

    def test_staging_table_is_gone(self):
        self.assertEqual(mariadb(f"SHOW TABLES FROM {SCRATCH}".encode()), [[b"tarifi"]])


def tearDownModule():
    if "MYSQL_TCP_PORT" in os.environ:
        mariadb(f"DROP DATABASE IF EXISTS {SCRATCH}".encode())


if __name__ == "__main__":
    unittest.main()
