"""Extraction of one connection's statements from a general query log.

    python3 -m unittest discover -s scripts/sample -p 'test_*.py'
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from extract_log import (busiest_connection, parse_entries, replay_script,  # noqa: E402
                         replay_statements)

LOOKUP = b"select *\r\nfrom tarifi\r\nwhere tarifa='0101210000'"
INSERT = ("insert into tarifi\r\n(opis, tarifa) \r\nvalues ('тарифа 2020', 'it\\'s')"
          .encode("cp1251"))

# Program connection 7 interleaved with connection 8 (the one that switched the
# log off), a time stamp on some lines, and the log reopened in the middle.
GENERAL_LOG = (
    b"mariadbd, Version: 10.11.19-MariaDB-0+deb12u1 (Debian 12). started with:\n"
    b"Tcp port: 3306  Unix socket: /run/mysqld/mysqld.sock\n"
    b"Time\t\t    Id Command\tArgument\n"
    b"261213  1:01:33\t     7 Connect\troot@127.0.0.1 on baza using TCP/IP\n"
    b"\t\t     7 Query\tSELECT *\r\nFROM information_schema.schemata\r\nWHERE schema_name='baza1'\n"
    b"\t\t     8 Connect\troot@localhost on  using Socket\n"
    b"\t\t     8 Query\tSET GLOBAL general_log=0\n"
    b"\t\t     7 Prepare\tselect *\r\nfrom tarifi\r\nwhere tarifa=?\n"
    b"261213 11:01:34\t     7 Execute\t" + LOOKUP + b"\n"
    b"\t\t     7 Query\t" + INSERT + b"\n"
    b"\t\t     8 Quit\t\n"
    b"\t\t     7 Close stmt\t\n"
    b"\t\t     7 Init DB\tbaza1\n"
    b"mariadbd, Version: 10.11.19-MariaDB-0+deb12u1 (Debian 12). started with:\n"
    b"Tcp port: 3306  Unix socket: /run/mysqld/mysqld.sock\n"
    b"Time\t\t    Id Command\tArgument\n"
    b"\t\t     7 Query\tdrop table if exists tarifa2020\n"
    b"\t\t     7 Quit\t\n"
    b"\t\t     7 Query\tselect 'after quit'\n"
)


class ExtractLogTest(unittest.TestCase):
    def setUp(self):
        self.entries = parse_entries(GENERAL_LOG)

    def test_program_connection_is_the_busiest(self):
        self.assertEqual(busiest_connection(self.entries), 7)

    def test_statements_keep_their_bytes_and_order(self):
        self.assertEqual(replay_statements(self.entries, 7), [
            b"USE `baza`",
            b"SELECT *\r\nFROM information_schema.schemata\r\nWHERE schema_name='baza1'",
            LOOKUP,
            INSERT,
            b"USE `baza1`",
            b"drop table if exists tarifa2020",
        ])

    def test_login_without_database_adds_no_use(self):
        self.assertEqual(replay_statements(self.entries, 8), [b"SET GLOBAL general_log=0"])

    def test_script_ends_every_statement_with_the_delimiter(self):
        script = replay_script([b"select 1", LOOKUP])
        self.assertEqual(script, b"DELIMITER $$$$\nselect 1\n$$$$\n" + LOOKUP + b"\n$$$$\n")

    def test_statement_holding_the_delimiter_is_refused(self):
        with self.assertRaises(ValueError):
            replay_script([b"select '$$$$'"])

    def test_log_without_statements_is_refused(self):
        with self.assertRaises(ValueError):
            busiest_connection(parse_entries(GENERAL_LOG.split(b"261213")[0]))


if __name__ == "__main__":
    unittest.main()
