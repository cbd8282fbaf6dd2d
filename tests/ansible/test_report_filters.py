"""The fleet report's reading of the programs' results (the role's filter plugin),
from a table of task results, and the settings file's quoting read back by the
standard reader of option files."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

# The role's filter plugin, imported from its folder as Ansible loads it.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "ansible", "roles",
                                "customs_maintenance", "filter_plugins"))
import maintenance_report as report  # noqa: E402


def summary_json(program, ok, changed, dry_run, *databases):
    return json.dumps({"program": program, "ok": ok, "changed": changed, "dry_run": dry_run,
                       "databases": list(databases)})


def database(name, state, **fields):
    return dict({"name": name, "state": state, "advice": None, "remedy": None, "error": None,
                 "stopped_at": None}, **fields)


UPDATED = database("baza", "updated", codes_updated=9335, rows_updated=9348, codes_added=500)
PENDING = database("baza", "pending", codes_updated=9335, rows_updated=9348, codes_added=500)
LOGIN_REFUSED = database("baza", "failed", stopped_at="logging in", error="Access denied for user",
                         remedy="fix-first", advice="every new start fails the same way until this is fixed")
CUT = database("baza1", "failed", stopped_at="merging", error="Lost connection", remedy="start-again",
               advice="a new start finishes the update")
ALTER_PENDING = database("gbaza", "pending", columns=[
    {"table": "korisnik", "column": "brgar", "before": "varchar(15)", "after": "varchar(30)"},
    {"table": "sbroj", "column": "Sbr", "before": "varchar(30)", "after": "varchar(30)"}])

# (case, task result, outcome, remedy of the advice, words of the fleet.md line)
CASES = [
    ("a run that updated", {"rc": 0, "stdout": summary_json("tariffupdate", True, True, False, UPDATED)},
     "changed", None, "baza: updated 9335 codes (9348 rows), added 500"),
    ("a run with nothing to do", {"rc": 0, "stdout": summary_json(
        "tariffupdate", True, False, False, database("baza", "up-to-date"), database("baza1", "absent"))},
     "unchanged", None, "baza: up to date; baza1: absent"),
    ("a dry run that would update", {"rc": 0, "stdout": summary_json("tariffupdate", True, False, True, PENDING)},
     "changed", None, "baza: would update 9335 codes (9348 rows) and add 500"),
    ("a dry run that would finish an update", {"rc": 0, "stdout": summary_json(
        "tariffupdate", True, False, True, database("baza", "unfinished"))}, "changed", None, "baza: unfinished, would update ?"),
    ("a dry run of alter", {"rc": 0, "stdout": summary_json("alter", True, False, True, ALTER_PENDING)},
     "changed", None, "gbaza: would redefine 1 column(s)"),
    ("a dry run with nothing to do", {"rc": 0, "stdout": summary_json(
        "alter", True, False, True, database("gbaza", "up-to-date"))}, "unchanged", None, "gbaza: up to date"),
    ("a refused login", {"rc": 1, "stdout": summary_json("tariffupdate", False, False, False, LOGIN_REFUSED)},
     "failed", "fix-first", "failed while logging in: Access denied for user; fix first: every new start"),
    ("a first company done, the second cut", {"rc": 1, "stdout": summary_json(
        "tariffupdate", False, True, False, UPDATED, CUT)}, "failed", "start-again", "baza1: failed while merging"),
    ("exit code 1 beside a summary that says ok", {"rc": 1, "stderr": "Found 2 records", "stdout": summary_json(
        "tariffupdate", True, False, True, PENDING)}, "failed", "remove-cause", "Found 2 records"),
    ("a crash without a summary", {"rc": -11, "stdout": "", "stderr": "Segmentation fault"},
     "failed", "remove-cause", "exit code -11 and no summary: Segmentation fault"),
    ("output that is no summary", {"rc": 0, "stdout": "[1, 2]"}, "failed", "remove-cause", "no summary"),
    ("a program that is not there", {"rc": 2, "failed": True, "stdout": "",
                                     "msg": "[Errno 2] No such file or directory: b'/opt/x/alter'"},
     "failed", "fix-first", "could not be started on the host"),
    ("a refused command line", {"rc": 2, "stdout": "", "stderr": "alter: unknown argument '--x'\nUsage: alter"},
     "failed", "fix-first", "refused its command line"),
    ("a host that cannot be reached", {"unreachable": True, "msg": "ssh: connect to host db7: Connection refused"},
     "failed", "remove-cause", "could not be reached"),
]


class RecordTest(unittest.TestCase):
    def test_outcome_advice_and_line_of_each_result(self):
        for case, result, outcome, remedy, words in CASES:
            with self.subTest(case):
                entry = report.record(result, "db7", "tariffupdate", "/opt/x")
                self.assertEqual(set(entry), {"host", "program", "outcome", "advice", "report"})
                self.assertEqual((entry["host"], entry["program"]), ("db7", "tariffupdate"))
                self.assertEqual(entry["outcome"], outcome)
                self.assertEqual(entry["advice"] and entry["advice"]["remedy"], remedy)
                if remedy:
                    self.assertTrue(entry["advice"]["text"])
                self.assertEqual(entry["report"], report.parse_report(result.get("stdout")))
                self.assertIn(words, report.summary(entry))

    def test_the_first_failed_database_gives_the_advice(self):
        result = {"rc": 1, "stdout": summary_json("tariffupdate", False, True, False, UPDATED, CUT, LOGIN_REFUSED)}
        self.assertEqual(report.record(result, "h", "tariffupdate")["advice"],
                         {"remedy": "start-again", "text": "a new start finishes the update"})

    def test_a_host_without_records_is_reported_failed(self):
        hostvars = {"a": {"maintenance_records": [{"host": "a", "outcome": "unchanged"}]}, "b": {}}
        entries = report.fleet(hostvars, ["a", "b", "c"])
        self.assertEqual([(e["host"], e["outcome"]) for e in entries],
                         [("a", "unchanged"), ("b", "failed"), ("c", "failed")])

    def test_markdown_cells_keep_their_table(self):
        self.assertEqual(report.markdown_cell("a|b\nc\\"), "a\\|b c\\\\")


class OptionValueTest(unittest.TestCase):
    VALUES = ["plain", "with#hash", "semi;colon", " blanks around ", 'double"quote', "single'quote",
              "back\\slash", "end\\", "'quoted'", '"both"', "\u0431\u0430\u0437\u0430", 3306]

    @unittest.skipUnless(shutil.which("my_print_defaults"), "my_print_defaults is not installed")
    def test_the_standard_reader_reads_each_value_back(self):
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "run.cnf")
            with open(path, "w", encoding="utf-8") as f:
                f.write("[tariffupdate]\n")
                for value in self.VALUES:
                    f.write("password=%s\n" % report.option_value(value))
            lines = subprocess.run(["my_print_defaults", "--defaults-file=" + path, "tariffupdate"],
                                   check=True, capture_output=True, text=True).stdout.splitlines()
        self.assertEqual(lines, ["--password=%s" % value for value in self.VALUES])

    def test_switches_are_written_as_numbers(self):
        self.assertEqual((report.option_value(True), report.option_value(False)), ('"1"', '"0"'))


if __name__ == "__main__":
    unittest.main()
