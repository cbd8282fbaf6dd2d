# What one run of tariffupdate or alter on one host comes to in the fleet report,
# read from the program's own --json summary. Plain Python (no Ansible imports)
# so that it can be tested on its own.
import json
import os

# Database states of the programs' JSON that mean the run changed (or, in a dry
# run, would change) the database.
CHANGING_STATES = {"updated", "resumed", "pending", "unfinished"}


def option_value(value):
    """A value for a MySQL option file, read back exactly by the programs and by
    my_print_defaults: quoted, so that '#', ';', blanks and quotes stay part of it."""
    if isinstance(value, bool):
        value = 1 if value else 0
    text = str(value)
    for raw, escaped in (("\\", "\\\\"), ('"', '\\"'), ("\n", "\\n"), ("\r", "\\r"), ("\t", "\\t")):
        text = text.replace(raw, escaped)
    return '"' + text + '"'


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


def record(result, host, program, bin_dir=""):
    """{host, program, outcome, advice, report} of one program's run on one host, from
    the task's registered result."""
    result = result or {}
    report = parse_report(result.get("stdout"))
    if report is None:
        return {"host": host, "program": program, "outcome": "failed",
                "advice": _advice_without_report(result, bin_dir), "report": None}
    if not report.get("ok") or result.get("rc") != 0:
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


class FilterModule:
    def filters(self):
        return {
            "maintenance_option_value": option_value,
            "maintenance_controller_path": controller_path,
            "maintenance_record": record,
            "maintenance_failed_records": failed_records,
            "maintenance_records_of_one_result": records_of_one_result,
            "maintenance_summary": summary,
            "maintenance_markdown_cell": markdown_cell,
            "maintenance_failure_line": failure_line,
            "maintenance_fleet": fleet,
        }
