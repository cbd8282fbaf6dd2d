#!/usr/bin/env python3
"""ansible/maintenance.yml on three throwaway servers as three inventory hosts of
this machine: one with the sample data, one already done, one whose inventory
password is wrong. Check mode, the run, and the run after the password is put
right (from a vault); the databases are compared by dump before and after. The
report keeps every host's last outcome across --limit runs. A stopped server
holds only its own host, up to the time limit; a Ctrl-C or a killed controller
while a program runs leaves no file holding a password.

    playbook_test.py SOURCE_DIR BIN_DIR
"""
import concurrent.futures
import hashlib
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SOURCE_DIR, BIN_DIR = (os.path.abspath(a) for a in sys.argv[1:3])
TESTDB = os.path.join(SOURCE_DIR, "scripts", "testdb")
PLAYBOOK = os.path.join(SOURCE_DIR, "ansible", "maintenance.yml")
HOSTS = ("fresh", "done", "bad")
PROGRAMS = ("tariffupdate", "alter")
# The right password of the bad host's server, and the wrong one its inventory
# gives first: both with what an option file must quote ('#', ';', quotes, blanks)
# and what Ansible would take for a template.
RIGHT_PASSWORD = "p{{a}}b{%c%} Ri#ght;pw \"q\" \\ 'x' 7"
WRONG_PASSWORD = "wr0ng#pass {{b}} {#c#} 'w' \"1\""
VAULT_PASSWORD = "vault-of-the-test-9Q2"
# How each host that fails is expected to fail: the remedy of its advice, and words
# of its failure.
FAILURES = {"bad": ("fix-first", "Access denied"), "gone": ("remove-cause", "could not be reached"),
            "done": ("remove-cause", "maintenance_timeout")}


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


def run(args, **kwargs):
    return subprocess.run(args, check=True, text=True, capture_output=True, **kwargs)


def settings_password():
    lines = run(["my_print_defaults", "--defaults-file=" + os.path.join(BIN_DIR, "maintenance.cnf"),
                 "client"]).stdout.splitlines()
    return [line[len("--password="):] for line in lines if line.startswith("--password=")][-1]


class Server:
    def __init__(self, top, name):
        self.name = name
        self.dir = os.path.join(top, "server-" + name)
        self.password = settings_password()

    def start(self):
        self.port = int(run([TESTDB, "start", self.dir]).stdout.split()[-1])

    def stop(self):
        if not os.path.isdir(self.dir):
            return
        subprocess.run([TESTDB, "stop", self.dir], check=False, capture_output=True)

    def client_env(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith("MYSQL_")}
        env["MYSQL_PWD"] = self.password
        return env

    def sql(self, statements, binary=False):
        args = ["mariadb", "--no-defaults", "--protocol=tcp", "-h127.0.0.1", "-P%d" % self.port, "-uroot", "-N"]
        if binary:
            args.append("--default-character-set=binary")
        return subprocess.run(args, input=statements, check=True, capture_output=True,
                              env=self.client_env(), **({} if binary else {"text": True})).stdout

    def snapshot(self):
        """The application's databases, every table's definition and rows, as a digest."""
        dump = subprocess.run(
            ["mariadb-dump", "--no-defaults", "--protocol=tcp", "-h127.0.0.1", "-P%d" % self.port, "-uroot",
             "--skip-dump-date", "--skip-comments", "--order-by-primary", "--default-character-set=binary",
             "--ignore-table=baza.tariffupdate_runs", "--ignore-table=baza1.tariffupdate_runs",
             "--databases", "baza", "baza1", "gbaza"],
            check=True, capture_output=True, env=self.client_env()).stdout
        # The run record says when and which run: of it only the runs' states are
        # the same for two servers brought to the same place.
        states = b""
        for database in ("baza", "baza1"):
            states += subprocess.run(
                ["mariadb", "--no-defaults", "--protocol=tcp", "-h127.0.0.1", "-P%d" % self.port, "-uroot", "-N",
                 "-e", "SELECT GROUP_CONCAT(state ORDER BY id) FROM %s.tariffupdate_runs" % database],
                capture_output=True, env=self.client_env()).stdout + b"\n"
        return hashlib.sha256(dump + b"\n" + states).hexdigest()

    def run_program(self, program):
        env = dict(self.client_env(), MAINT_CONSOLE="1")
        run([os.path.join(BIN_DIR, program), "--defaults-extra-file=" + os.path.join(self.dir, "client.cnf")],
            env=env)


def sql_literal(text):
    return "'" + text.replace("\\", "\\\\").replace("'", "\\'") + "'"


def prepare(top, servers):
    with concurrent.futures.ThreadPoolExecutor(len(servers)) as pool:
        for started in [pool.submit(s.start) for s in servers.values()]:
            started.result()
    sample = os.path.join(top, "sample.sql")
    run([sys.executable, os.path.join(SOURCE_DIR, "scripts", "sample", "make_sample.py"), sample])
    with open(sample, "rb") as f:
        data = f.read()
    for server in servers.values():
        server.sql(data, binary=True)
    for program in PROGRAMS:
        servers["done"].run_program(program)
    bad = servers["bad"]
    bad.sql("ALTER USER 'root'@'127.0.0.1' IDENTIFIED BY %s;" % sql_literal(RIGHT_PASSWORD))
    bad.password = RIGHT_PASSWORD


def write_inventory(top, servers):
    inventory = os.path.join(top, "inventory")
    os.makedirs(os.path.join(inventory, "host_vars"), exist_ok=True)
    hosts = {name: {"maintenance_port": s.port} for name, s in servers.items()}
    for name in ("fresh", "done"):
        hosts[name]["maintenance_password"] = servers[name].password
    document = {"all": {
        "vars": {
            "ansible_connection": "local",
            "ansible_python_interpreter": "{{ ansible_playbook_python }}",
            "maintenance_bin_dir": BIN_DIR,
            "maintenance_host": "127.0.0.1",
            "maintenance_user": "root",
            "maintenance_tmp_dir": os.path.join(top, "host-tmp"),
            "maintenance_report_dir": os.path.join(top, "report"),
        },
        "hosts": hosts}}
    # JSON is YAML: the inventory plugin reads it as such.
    with open(os.path.join(inventory, "hosts.yml"), "w") as f:
        json.dump(document, f, indent=2)
    os.makedirs(os.path.join(top, "host-tmp"), exist_ok=True)
    os.makedirs(os.path.join(top, "home"), exist_ok=True)
    return inventory


def add_unreachable_host(inventory):
    """The host gone: SSH to a loopback port where nothing listens."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    path = os.path.join(inventory, "hosts.yml")
    with open(path) as f:
        document = json.load(f)
    document["all"]["hosts"]["gone"] = {
        "ansible_connection": "ssh", "ansible_host": "127.0.0.1", "ansible_port": port,
        "ansible_ssh_common_args": "-o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null"}
    with open(path, "w") as f:
        json.dump(document, f, indent=2)


def remove_host(inventory, name):
    path = os.path.join(inventory, "hosts.yml")
    with open(path) as f:
        document = json.load(f)
    del document["all"]["hosts"][name]
    with open(path, "w") as f:
        json.dump(document, f, indent=2)


def server_pid(server):
    with open(os.path.join(server.dir, "mariadbd.pid")) as f:
        return int(f.read())


def descendants(root):
    """{pid: command name} of the processes below root."""
    parents, names = {}, {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    stat = f.read()
            except OSError:
                continue
            names[int(entry)] = stat[stat.index("(") + 1:stat.rindex(")")]
            parents[int(entry)] = int(stat[stat.rindex(")") + 2:].split()[1])
    found = {}
    for pid in names:
        at = pid
        while at > 1 and at in parents:
            at = parents[at]
            if at == root:
                found[pid] = names[pid]
                break
    return found


def wait_for(condition, what, deadline=120):
    started = time.monotonic()
    while not condition():
        if time.monotonic() - started > deadline:
            fail("waited %d s for %s" % (deadline, what))
        time.sleep(0.2)


def files_holding(directories, secrets):
    found = []
    for directory in directories:
        for path, _, names in os.walk(directory):
            for name in names:
                try:
                    with open(os.path.join(path, name), "rb") as f:
                        data = f.read()
                except OSError:
                    continue
                if name.startswith("maintenance.") and name.endswith(".cnf"):
                    found.append(os.path.join(path, name))
                found += [os.path.join(path, name) for s in secrets if s.encode() in data]
    return found


def stopped_server(playbook, server):
    """A server stopped (SIGSTOP) holds its host up to maintenance_timeout only; a
    Ctrl-C, then a killed controller, while its program hangs leave no file holding
    a password anywhere the run could have put one."""
    pid = server_pid(server)
    os.kill(pid, signal.SIGSTOP)
    try:
        result = playbook.run("-e", "maintenance_timeout=5", "-e", "maintenance_kill_after=5")
        playbook.expect({"fresh": "unchanged", "done": "failed", "bad": "unchanged"}, result, exit_nonzero=True,
                        earlier=("gone",))
        for program in PROGRAMS:
            check("maintenance_timeout (5 s)" in playbook.fleet()["done", program]["advice"]["text"],
                  "the stopped server's host: %s" % playbook.fleet()["done", program])
        secrets = [s.password for s in playbook.servers.values()] + [WRONG_PASSWORD, RIGHT_PASSWORD]
        top = playbook.top
        for how in (signal.SIGINT, signal.SIGKILL):
            process = playbook.start("-e", "maintenance_programs=tariffupdate")
            hanging = []
            wait_for(lambda: hanging.extend(p for p, n in descendants(process.pid).items() if n == "tariffupdate")
                     or hanging, "tariffupdate to start")
            os.killpg(process.pid, how)
            process.communicate(timeout=120)
            # What the run left on the host goes on without the controller: the
            # program, stopped by its own time limit; here it is ended at once.
            for leftover in descendants(1).keys() & set(hanging):
                os.kill(leftover, signal.SIGKILL)
            left = files_holding([os.path.join(top, d) for d in ("host-tmp", "ansible-local", "ansible-remote",
                                                                 "home", "report")], secrets)
            check(not left, "after %s files hold a password: %s" % (signal.Signals(how).name, left))
    finally:
        os.kill(pid, signal.SIGCONT)


def set_bad_password(top, inventory, vaulted_password):
    """The bad host's password in host_vars: the wrong one in clear, or the right one vaulted."""
    path = os.path.join(inventory, "host_vars", "bad.yml")
    if vaulted_password is None:
        with open(path, "w") as f:
            json.dump({"maintenance_password": WRONG_PASSWORD}, f)
        return
    vault_file = os.path.join(top, "vault-password")
    encrypted = run(["ansible-vault", "encrypt_string", "--vault-password-file", vault_file,
                     "--name", "maintenance_password", vaulted_password], env=ansible_env(top)).stdout
    with open(path, "w") as f:
        f.write(encrypted)


def ansible_env(top):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("MYSQL_", "ANSIBLE_"))}
    env.update(ANSIBLE_LOCAL_TEMP=os.path.join(top, "ansible-local"),
               ANSIBLE_REMOTE_TMP=os.path.join(top, "ansible-remote"),
               ANSIBLE_SSH_CONTROL_PATH_DIR=os.path.join(top, "ansible-ssh"),
               HOME=os.path.join(top, "home"), ANSIBLE_NOCOLOR="1", ANSIBLE_RETRY_FILES_ENABLED="0", ANSIBLE_CONFIG=os.path.join(top, "ansible.cfg"))
    return env


class Playbook:
    def __init__(self, top, inventory, servers):
        self.top, self.inventory, self.servers = top, inventory, servers
        self.outputs = []

    def start(self, *args):
        """The playbook in a session of its own, as from a terminal: (process, command)."""
        command = ["ansible-playbook", "-i", self.inventory, PLAYBOOK,
                   "--vault-password-file", os.path.join(self.top, "vault-password"), *args]
        return subprocess.Popen(command, cwd=self.top, text=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                env=ansible_env(self.top), start_new_session=True)

    def run(self, *args):
        command = ["ansible-playbook", "-i", self.inventory, PLAYBOOK,
                   "--vault-password-file", os.path.join(self.top, "vault-password"), *args]
        started = time.monotonic()
        result = subprocess.run(command, cwd=self.top, text=True, capture_output=True, env=ansible_env(self.top))
        self.outputs.append(result.stdout + result.stderr)
        print("$ ansible-playbook %s -> exit code %d (%.1f s)" % (" ".join(args), result.returncode,
                                                                time.monotonic() - started))
        if not os.path.exists(os.path.join(self.top, "report", "fleet.json")):
            fail("no fleet report:\n" + self.outputs[-1][-5000:])
        check(os.listdir(os.path.join(self.top, "host-tmp")) == [],
              "the run left files on the host: %s" % os.listdir(os.path.join(self.top, "host-tmp")))
        return result

    def fleet(self):
        with open(os.path.join(self.top, "report", "fleet.json")) as f:
            entries = json.load(f)
        for entry in entries:
            check(set(entry) == {"host", "program", "outcome", "advice", "report", "run"}, "fleet entry keys: %s" % entry)
        return {(e["host"], e["program"]): e for e in entries}

    def expect(self, outcomes, result, exit_nonzero, earlier=()):
        """outcomes: {host: outcome of both programs} of this run; earlier: hosts
        whose entries an earlier run left. Every entry's report is the program's
        JSON as kept in <host>-<program>.json."""
        fleet = self.fleet()
        check(sorted(fleet) == sorted((h, p) for h in list(outcomes) + list(earlier) for p in PROGRAMS),
              "fleet hosts: %s" % sorted(fleet))
        runs = {entry["run"]["id"] for (host, _), entry in fleet.items() if host in outcomes}
        check(len(runs) == 1, "the run's entries name %s" % runs)
        for (host, program), entry in fleet.items():
            if host in earlier:
                check(entry["run"]["id"] not in runs, "%s %s is not marked earlier" % (host, program))
                continue
            check(entry["outcome"] == outcomes[host],
                  "%s %s: %s, expected %s (%s)" % (host, program, entry["outcome"], outcomes[host], entry))
            kept = os.path.join(self.top, "report", "%s-%s.json" % (host, program))
            if entry["report"] is None:
                check(not os.path.exists(kept), "%s is kept without a report" % kept)
            else:
                with open(kept) as f:
                    check(json.load(f) == entry["report"], "%s-%s.json differs from fleet.json" % (host, program))
                check(entry["report"]["program"] == program, "report of %s" % program)
            if entry["outcome"] == "failed":
                remedy, words = FAILURES[host]
                advice = entry["advice"] or {}
                check(advice.get("remedy") == remedy and advice.get("text"), "advice: %s" % advice)
                check(words in json.dumps(entry), "failure of %s: %s" % (host, entry))
            else:
                check(entry["advice"] is None, "advice without a failure: %s" % entry)
        with open(os.path.join(self.top, "report", "fleet.md")) as f:
            table = f.read()
        for host, program in fleet:
            if host in outcomes:
                check("| %s | %s | %s | this run" % (host, program, outcomes[host]) in table,
                      "fleet.md lacks %s %s" % (host, program))
            else:
                check("| %s | %s | %s | earlier: " % (host, program, fleet[host, program]["outcome"]) in table,
                      "fleet.md lacks the earlier %s %s" % (host, program))
        # It opens with the date, counts hosts, and names the failed ones in a
        # --limit line ready to run.
        check(table.startswith("# Maintenance of the fleet, 20"), "fleet.md opens: %s" % table[:80])
        failed = sorted({h for (h, _), e in fleet.items() if e["outcome"] == "failed"})
        counted = {o: sum(1 for h in {h for h, _ in fleet} if min(
            (["failed", "changed", "skipped", "unchanged"].index(fleet[h, p]["outcome"]) for p in PROGRAMS)) == i)
            for i, o in enumerate(["failed", "changed", "skipped", "unchanged"])}
        for outcome, number in counted.items():
            check(number == 0 or "%s: %d" % (outcome, number) in table, "fleet.md counts %s: %s" % (outcome, table))
        limit_lines = [line for line in table.splitlines() if "ansible-playbook" in line and "--limit" in line]
        if failed:
            check(len(limit_lines) == 1 and limit_lines[0].endswith("--limit " + ",".join(
                h for h in sorted(failed, key=lambda h: h))), "the --limit line: %s" % limit_lines)
        else:
            check(not limit_lines, "a --limit line with no host failed: %s" % limit_lines)
        check((result.returncode != 0) == exit_nonzero,
              "exit code %d\n%s" % (result.returncode, result.stdout[-3000:]))

    def check_no_password_shown(self):
        secrets = {s.password for s in self.servers.values()} | {WRONG_PASSWORD, RIGHT_PASSWORD, VAULT_PASSWORD}
        texts = list(self.outputs)
        report = os.path.join(self.top, "report")
        for name in os.listdir(report):
            with open(os.path.join(report, name), errors="replace") as f:
                texts.append(f.read())
        for secret in secrets:
            for text in texts:
                check(secret not in text, "a password appears in the output or the report")


def main():
    check(shutil.which("ansible-playbook") is not None, "ansible-playbook is missing (scripts/deps installs ansible-core)")
    top = tempfile.mkdtemp(prefix="maint-ansible.")
    servers = {name: Server(top, name) for name in HOSTS}
    try:
        started = time.monotonic()
        prepare(top, servers)
        print("three servers ready (%.1f s)" % (time.monotonic() - started))
        inventory = write_inventory(top, servers)
        set_bad_password(top, inventory, None)
        with open(os.path.join(top, "vault-password"), "w") as f:
            f.write(VAULT_PASSWORD + "\n")
        # The test's own configuration: none, whatever the machine has.
        open(os.path.join(top, "ansible.cfg"), "w").close()
        reference = servers["done"].snapshot()
        before = {name: s.snapshot() for name, s in servers.items()}
        playbook = Playbook(top, inventory, servers)

        # Check mode, in batches of one host: dry runs only, nothing changes anywhere;
        # the bad host's failure stops neither the others nor the later batches.
        result = playbook.run("--check", "-e", "maintenance_serial=1")
        playbook.expect({"fresh": "changed", "done": "unchanged", "bad": "failed"}, result, exit_nonzero=True)
        check({name: s.snapshot() for name, s in servers.items()} == before, "check mode changed a server")

        # The run: the fresh host as one run of each program leaves it (as the done
        # host was made), the done host untouched, the bad one failed.
        result = playbook.run()
        playbook.expect({"fresh": "changed", "done": "unchanged", "bad": "failed"}, result, exit_nonzero=True)
        check(servers["fresh"].snapshot() == reference, "the fresh host differs from one run of each program")
        check(servers["done"].snapshot() == before["done"], "the done host was changed")
        check(servers["bad"].snapshot() == before["bad"], "the bad host was changed")

        # The password put right, from a vault, and the straggler run again: the
        # report keeps the other hosts' entries of the run before. At the highest
        # verbosity, with differences shown: the password must not show even so.
        set_bad_password(top, inventory, RIGHT_PASSWORD)
        result = playbook.run("--limit", "bad", "-vvvv", "--diff")
        playbook.expect({"bad": "changed"}, result, exit_nonzero=False, earlier=("fresh", "done"))
        check(servers["bad"].snapshot() == reference, "the bad host differs from one run of each program")
        check(servers["fresh"].snapshot() == reference, "the fresh host was changed again")

        # --limit: only those hosts run and are reported; a host that cannot be
        # reached is reported failed.
        add_unreachable_host(inventory)
        result = playbook.run("--check", "--limit", "bad,gone")
        playbook.expect({"bad": "unchanged", "gone": "failed"}, result, exit_nonzero=True, earlier=("fresh", "done"))
        remove_host(inventory, "gone")

        stopped_server(playbook, servers["done"])
        playbook.check_no_password_shown()
        print("ok")
    finally:
        for server in servers.values():
            server.stop()
        shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    main()
