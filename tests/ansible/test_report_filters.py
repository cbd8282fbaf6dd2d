"""The fleet report's reading of the programs' results (the role's filter plugin),
from a table of task results; the fleet's state across runs; and the settings'
quoting (the role's lookup plugin) read back by the standard reader of option
files."""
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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "ansible", "roles",
                                "customs_maintenance", "lookup_plugins"))
import maintenance_settings as settings  # noqa: E402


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
REPLICA = database("baza", "failed", stopped_at="checking the server", remedy="fix-first",
                   error="this server is a replica (read-only): run the update on its primary, 10.0.0.5:3306",
                   advice="every new start fails the same way until this is fixed: this server is a replica")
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
    ("a replica", {"rc": 1, "stdout": summary_json("tariffupdate", False, False, False, REPLICA, dict(
        REPLICA, name="baza1"))}, "skipped", "none", "skipped: a replica of 10.0.0.5:3306"),
    ("a replica that does not name its primary", {"rc": 1, "stdout": summary_json(
        "alter", False, False, False, dict(REPLICA, error="this server is a replica (read-only): run the update "
                                                         "on its primary"))}, "skipped", "none", "a replica:"),
    ("a read-only server that replicates from nowhere", {"rc": 1, "stdout": summary_json(
        "alter", False, False, False, dict(REPLICA, error="this server is read-only (read_only is ON) and "
                                                         "replicates from no primary"))},
     "failed", "fix-first", "failed while"),
    ("a program stopped at the time limit after its summary", {"rc": 124, "delta": "0:00:30.200000",
     "stdout": summary_json("tariffupdate", False, False, False, CUT)},
     "failed", "remove-cause", "did not end within maintenance_timeout (30 s)"),
    ("a program killed at the time limit", {"rc": 137, "delta": "0:01:00.100000", "stdout": "",
     "stderr": "tariffupdate: stopping"}, "failed", "remove-cause", "what is known of the run: tariffupdate: stopping"),
    ("a program killed before the time limit", {"rc": 137, "delta": "0:00:04.000000", "stdout": "", "stderr": ""},
     "failed", "remove-cause", "exit code 137 and no summary"),
    ("a connection that hung past the time limit", {"failed": True, "msg": "The command action failed to execute "
     "in the expected time frame (120) and was terminated"}, "failed", "remove-cause", "maintenance_timeout"),
]


class RecordTest(unittest.TestCase):
    def test_outcome_advice_and_line_of_each_result(self):
        for case, result, outcome, remedy, words in CASES:
            with self.subTest(case):
                entry = report.record(result, "db7", "tariffupdate", "/opt/x", 30)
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

    def test_only_a_galera_lock_held_elsewhere_waits(self):
        busy = database("baza", "failed", error="Another tariff update is running in this Galera cluster (the node "
                                                "n2 holds the lock row)")
        for case, result, waits in [
                ("the lock row held", {"rc": 1, "stdout": summary_json("tariffupdate", False, False, False, busy)},
                 True),
                ("alter's lock row held", {"rc": 1, "stdout": summary_json("alter", False, False, False, dict(
                    busy, error="Another alteration is running in this Galera cluster"))}, True),
                ("another failure", {"rc": 1, "stdout": summary_json("tariffupdate", False, False, False, CUT)}, False),
                ("no summary", {"rc": 1, "stdout": ""}, False)]:
            with self.subTest(case):
                self.assertEqual(report.cluster_busy(result), waits)

    def test_markdown_cells_keep_their_table(self):
        self.assertEqual(report.markdown_cell("a|b\nc\\"), "a\\|b c\\\\")


def entry(host, program, outcome, run=None):
    return {"host": host, "program": program, "outcome": outcome, "advice": None, "report": None, "run": run}


class FleetStateTest(unittest.TestCase):
    EARLIER = {"id": "r1", "date": "2026-01-01 10:00:00 UTC", "check": False, "limit": None}
    NOW = {"id": "r2", "date": "2026-01-02 10:00:00 UTC", "check": False, "limit": "bad"}

    def test_a_run_replaces_its_hosts_entries_and_keeps_the_others(self):
        previous = [entry(h, p, o, self.EARLIER) for h, o in (("bad", "failed"), ("good", "changed"))
                    for p in ("tariffupdate", "alter")]
        previous.append({"host": "gone", "program": "maintenance", "outcome": "failed"})  # an older format
        hostvars = {"bad": {"maintenance_records": [entry("bad", "alter", "changed"),
                                                    entry("bad", "tariffupdate", "unchanged")]}}
        state = report.fleet_state(previous, hostvars, ["bad"], self.NOW)
        self.assertEqual([(e["host"], e["program"], e["outcome"], (e["run"] or {}).get("id")) for e in state], [
            ("bad", "tariffupdate", "unchanged", "r2"), ("bad", "alter", "changed", "r2"),
            ("gone", "maintenance", "failed", None),
            ("good", "tariffupdate", "changed", "r1"), ("good", "alter", "changed", "r1")])
        self.assertEqual(report.run_of(state[0], self.NOW), "this run")
        self.assertEqual(report.run_of(state[3], self.NOW), "earlier: 2026-01-01 10:00:00 UTC")

    def test_hosts_are_counted_by_their_most_pressing_outcome(self):
        entries = [entry("a", "tariffupdate", "changed"), entry("a", "alter", "failed"),
                   entry("b", "tariffupdate", "unchanged"), entry("b", "alter", "changed"),
                   entry("c", "tariffupdate", "skipped"), entry("c", "alter", "skipped"),
                   entry("d", "tariffupdate", "unchanged"), entry("d", "alter", "unchanged")]
        self.assertEqual(report.hosts_counted(entries),
                         [("failed", 1), ("changed", 1), ("skipped", 1), ("unchanged", 1)])
        self.assertEqual(report.hosts_with(entries, "failed"), ["a"])

    def test_an_unreadable_report_is_no_report(self):
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "fleet.json")
            self.assertEqual(report.read_fleet(path), [])
            for text in ("{not json", '{"a": 1}', '[1, {"host": "h"}]'):
                with open(path, "w") as f:
                    f.write(text)
                self.assertEqual(report.read_fleet(path), [], text)

    def test_the_limit_line_is_one_shell_word_each(self):
        self.assertEqual(report.shell_word("db1.example,db-2:22"), "db1.example,db-2:22")
        self.assertEqual(report.shell_word("it's here"), "'it'\\''s here'")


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
                    f.write("password=%s\n" % settings.option_value(value))
            lines = subprocess.run(["my_print_defaults", "--defaults-file=" + path, "tariffupdate"],
                                   check=True, capture_output=True, text=True).stdout.splitlines()
        self.assertEqual(lines, ["--password=%s" % value for value in self.VALUES])

    def test_switches_are_written_as_numbers(self):
        self.assertEqual((settings.option_value(True), settings.option_value(False)), ('"1"', '"0"'))

    def test_the_password_is_taken_as_written(self):
        variables = {"maintenance_password": "p{{a}}b{%c%}", "vault_pw": "v{{x}}", "ref": "{{ vault_pw }}"}
        self.assertEqual(settings.raw_value(variables, "maintenance_password"), "p{{a}}b{%c%}")
        # a whole "{{ name }}" of a defined variable is that variable, as written
        self.assertEqual(settings.raw_value(variables, "ref"), "v{{x}}")
        self.assertEqual(settings.raw_value({"p": "{{ undefined_one }}"}, "p"), "{{ undefined_one }}")
        self.assertEqual(settings.settings_text("alter", {"user": "maint", "password": "p{{a}}", "host": ""},
                                                {"no-backup": True}),
                         '[alter]\nuser="maint"\npassword="p{{a}}"\nno-backup="1"\n')


if __name__ == "__main__":
    unittest.main()
