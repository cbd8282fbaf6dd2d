# What one run of tariffupdate or alter on one host comes to in the fleet report,
# read from the program's own --json summary. Plain Python (no Ansible imports)
# so that it can be tested on its own.
import json
import os
import re

try:  # what the filters return is data, never a template: Ansible must not render it
    from ansible.utils.unsafe_proxy import wrap_var
except ImportError:  # tested on its own, without Ansible
    def wrap_var(value):
        return value

# Database states of the programs' JSON that mean the run changed (or, in a dry
# run, would change) the database.
CHANGING_STATES = {"updated", "resumed", "pending", "unfinished"}


def controller_path(path):
    """A path on the controller, relative ones taken from where ansible-playbook runs."""
    return os.path.abspath(os.path.expanduser(str(path)))


def parse_report(stdout):
    """The program's JSON summary, or None when the output is not one."""
    try:
        report = json.loads(stdout or "")
    except ValueError:
        return None
    if not isinstance(report, dict) or "program" not in report or "databases" not in report:
        return None
    return report


def _last_lines(text, count=3):
    lines = [line for line in (text or "").splitlines() if line.strip()]
    return " ".join(lines[-count:])


# How the programs refuse a replica, and a start while another node of a Galera
# cluster runs the same program.
REPLICA_REFUSAL = "this server is a replica"
PRIMARY_OF_REPLICA = re.compile(r"run the update on its primary, (\S+)")
CLUSTER_BUSY = re.compile(r"Another (tariff update|alteration) is running in this Galera cluster")
# timeout(1): the program got TERM (124) or, still running, KILL (128 + 9).
TIMED_OUT_CODES = (124, 137)


def _seconds(delta):
    """The command module's "0:01:02.5" as seconds; None when there is none."""
    try:
        hours, minutes, seconds = str(delta).split(":")
        return int(hours) * 3600 + int(minutes) * 60 + float(seconds)
    except ValueError:
        return None


def _timed_out(result, timeout):
    if "expected time frame" in str(result.get("msg", "")):
        return True
    elapsed = _seconds(result.get("delta"))
    return bool(timeout) and result.get("rc") in TIMED_OUT_CODES and elapsed is not None and elapsed >= timeout


def _timeout_advice(result, timeout, report):
    known = summary({"report": report}) if report else (
        _last_lines(result.get("stderr")) or "the program printed no summary")
    return {"remedy": "remove-cause",
            "text": "the program did not end within maintenance_timeout ({} s) and was stopped; what is known "
                    "of the run: {}. Look at the server (it may hang), then run again: a new start finishes "
                    "a cut update".format(timeout, known)}


def cluster_busy(result):
    """True when the program found another node of its Galera cluster running it."""
    report = parse_report((result or {}).get("stdout"))
    return bool(report) and any(CLUSTER_BUSY.search(str(d.get("error") or ""))
                                for d in report.get("databases", []))


def _replica_primary(report):
    """The primary named when every failed database was refused as on a replica
    ("" when the replica does not name it); None when it is no such refusal."""
    failed = [d for d in report.get("databases", []) if d.get("state") == "failed"]
    if not failed or not all(str(d.get("error") or "").startswith(REPLICA_REFUSAL) for d in failed):
        return None
    found = PRIMARY_OF_REPLICA.search(str(failed[0].get("error")))
    return found.group(1) if found else ""


def _advice_without_report(result, bin_dir):
    """Advice for a run that gave no summary: the host or the program could not be reached."""
    if result.get("unreachable"):
        return {"remedy": "remove-cause",
                "text": "the host could not be reached, nothing was run there ({}); a new run does "
                        "the job once the host answers".format(_last_lines(result.get("msg"), 1))}
    if result.get("rc") is None or "No such file" in str(result.get("msg", "")):
        return {"remedy": "fix-first",
                "text": "the program could not be started on the host ({}); install the package or "
                        "set maintenance_bin_dir (now {})".format(_last_lines(result.get("msg"), 1), bin_dir)}
    if result.get("rc") == 2:
        return {"remedy": "fix-first",
                "text": "the program refused its command line: " + _last_lines(result.get("stderr"))}
    return {"remedy": "remove-cause",
            "text": "the program ended with exit code {} and no summary: {}".format(
                result.get("rc"), _last_lines(result.get("stderr")) or _last_lines(result.get("msg"), 1))}


def _advice_of_report(report, result):
    for database in report.get("databases", []):
        if database.get("advice"):
            return {"remedy": database.get("remedy"), "text": database["advice"]}
    return {"remedy": "remove-cause",
            "text": "the program ended with exit code {}: {}".format(
                result.get("rc"), _last_lines(result.get("stderr")) or "see its report")}


def _changes(report):
    if report.get("changed"):
        return True
    return any(database.get("state") in CHANGING_STATES for database in report.get("databases", []))


def record(result, host, program, bin_dir="", timeout=None):
    """{host, program, outcome, advice, report} of one program's run on one host, from
    the task's registered result. outcome: changed, unchanged, skipped (a replica:
    its primary's update reaches it) or failed."""
    result = result or {}
    report = parse_report(result.get("stdout"))
    if _timed_out(result, timeout):
        return {"host": host, "program": program, "outcome": "failed",
                "advice": _timeout_advice(result, timeout, report), "report": report}
    if report is None:
        return {"host": host, "program": program, "outcome": "failed",
                "advice": _advice_without_report(result, bin_dir), "report": None}
    if not report.get("ok") or result.get("rc") != 0:
        primary = _replica_primary(report)
        if primary is not None:
            return {"host": host, "program": program, "outcome": "skipped",
                    "advice": {"remedy": "none",
                               "text": "a replica{}: the update of its primary reaches it".format(
                                   " of " + primary if primary else "")},
                    "report": report}
        return {"host": host, "program": program, "outcome": "failed",
                "advice": _advice_of_report(report, result), "report": report}
    return {"host": host, "program": program, "outcome": "changed" if _changes(report) else "unchanged",
            "advice": None, "report": report}


def records_of_one_result(programs, result, host, bin_dir=""):
    """The same result for each program: the host could not be reached before any ran."""
    return [record(result, host, program, bin_dir) for program in programs]


def failed_records(programs, host, reason):
    """Records for programs that never ran because the host's run broke off before them."""
    return [{"host": host, "program": program, "outcome": "failed",
             "advice": {"remedy": "remove-cause", "text": reason}, "report": None}
            for program in programs]


def _count(value):
    return "?" if value is None else str(value)


def _database_line(program, database, dry_run):
    name, state = database.get("name", "?"), database.get("state", "?")
    if state == "failed":
        return "{}: failed while {}: {}".format(name, database.get("stopped_at") or "?",
                                                database.get("error") or "?")
    if state not in CHANGING_STATES:
        return "{}: {}".format(name, state.replace("-", " "))
    # "updated" and "pending" go without saying; "resumed" and "unfinished" are named
    said = "{}: ".format(name) if state in ("updated", "pending") else "{}: {}, ".format(name, state)
    if program == "alter":
        columns = [c for c in database.get("columns", []) if c.get("before") != c.get("after")]
        return "{}{} {} column(s)".format(said, "would redefine" if dry_run else "redefined", len(columns))
    verbs = ("would update", " and add") if dry_run else ("updated", ", added")
    return "{}{} {} codes ({} rows){} {}".format(said, verbs[0], _count(database.get("codes_updated")),
                                                _count(database.get("rows_updated")), verbs[1],
                                                _count(database.get("codes_added")))


def summary(entry):
    """One line for people: what was done (or would be), or why not."""
    report = entry.get("report")
    parts = []
    if entry.get("outcome") == "skipped":
        return "skipped: " + (entry.get("advice") or {}).get("text", "")
    if report:
        dry_run = bool(report.get("dry_run"))
        program = report.get("program") or entry.get("program")
        parts = [_database_line(program, d, dry_run) for d in report.get("databases", [])]
    advice = entry.get("advice")
    if advice:
        parts.append("{}: {}".format((advice.get("remedy") or "advice").replace("-", " "), advice.get("text")))
    return "; ".join(parts)


def failure_line(entry):
    return "{} failed: {}".format(entry.get("program"), summary(entry))


def markdown_cell(text):
    return str(text).replace("\\", "\\\\").replace("|", "\\|").replace("\r", " ").replace("\n", " ")


def fleet(hostvars, hosts, variable="maintenance_records"):
    """Every host's records in host order; a host without any is reported failed."""
    entries = []
    for host in hosts:
        records = hostvars[host].get(variable) if host in hostvars else None
        if not records:
            records = failed_records(["maintenance"], host, "the host's run gave no result")
        entries.extend(records)
    return entries


# A host's outcome is its most pressing program's.
HOST_OUTCOMES = ("failed", "changed", "skipped", "unchanged")
PROGRAM_ORDER = ("tariffupdate", "alter", "maintenance")


def read_fleet(path):
    """The entries of the report an earlier run left; [] when there is none."""
    try:
        with open(path, encoding="utf-8") as f:
            entries = json.load(f)
    except (OSError, ValueError):
        return []
    return [e for e in entries if isinstance(e, dict) and e.get("host") and e.get("program")] \
        if isinstance(entries, list) else []


def fleet_state(previous, hostvars, hosts, run):
    """The fleet's report: this run's hosts' entries (each with the run) in place of
    their earlier ones, every other entry as an earlier run left it."""
    current = [dict(e, run=run) for e in fleet(hostvars, hosts)]
    ran = {(e["host"], e["program"]) for e in current}
    ran_hosts = set(hosts)
    kept = [dict(e, run=e.get("run")) for e in previous
            if (e["host"], e["program"]) not in ran
            and not (e["host"] in ran_hosts and e["program"] == "maintenance")]
    order = {name: i for i, name in enumerate(PROGRAM_ORDER)}
    return sorted(kept + current, key=lambda e: (str(e["host"]), order.get(e["program"], len(order)),
                                                 str(e["program"])))


def host_outcomes(entries):
    """{host: outcome} in the entries' order."""
    outcomes = {}
    for entry in entries:
        now = outcomes.get(entry["host"])
        outcome = entry.get("outcome")
        if now is None or HOST_OUTCOMES.index(outcome) < HOST_OUTCOMES.index(now):
            outcomes[entry["host"]] = outcome
    return outcomes


def hosts_counted(entries):
    """[(outcome, number of hosts)] of every outcome some host has."""
    outcomes = list(host_outcomes(entries).values())
    return [(o, outcomes.count(o)) for o in HOST_OUTCOMES if o in outcomes]


def hosts_with(entries, outcome):
    return [host for host, o in host_outcomes(entries).items() if o == outcome]


def run_of(entry, run):
    """How fleet.md tells an entry's run: this one, or an earlier one's date."""
    earlier = entry.get("run")
    if earlier and earlier.get("id") == run.get("id"):
        return "this run" + (" (check)" if earlier.get("check") else "")
    if not earlier:
        return "earlier run"
    return "earlier: {}{}".format(earlier.get("date"), " (check)" if earlier.get("check") else "")


def shell_word(text):
    text = str(text)
    if re.match(r"^[A-Za-z0-9_.,:/@%+=-]+$", text):
        return text
    return "'" + text.replace("'", "'\\''") + "'"


class FilterModule:
    def filters(self):
        def unsafe(function):
            return lambda *args, **kwargs: wrap_var(function(*args, **kwargs))
        return {
            "maintenance_controller_path": controller_path,
            "maintenance_record": unsafe(record),
            "maintenance_cluster_busy": cluster_busy,
            "maintenance_failed_records": unsafe(failed_records),
            "maintenance_records_of_one_result": unsafe(records_of_one_result),
            "maintenance_summary": unsafe(summary),
            "maintenance_markdown_cell": unsafe(markdown_cell),
            "maintenance_failure_line": unsafe(failure_line),
            "maintenance_fleet": unsafe(fleet),
            "maintenance_read_fleet": unsafe(read_fleet),
            "maintenance_fleet_state": unsafe(fleet_state),
            "maintenance_hosts_counted": hosts_counted,
            "maintenance_hosts_with": unsafe(hosts_with),
            "maintenance_run_of": unsafe(run_of),
            "maintenance_shell_word": unsafe(shell_word),
        }
