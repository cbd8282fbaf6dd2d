#!/usr/bin/env python3
"""Turns one connection's part of a MariaDB general query log (log_output=FILE)
into a script that the mariadb client replays in one session:

    extract_log.py GENERAL.LOG [--connection ID] > replay.sql
    mariadb --binary-mode ... < replay.sql

Statements keep their bytes exactly (Windows-1251 text, CR LF inside), so the
server does the same work as for the program that sent them. An execution of a
prepared statement is replayed as the text the log shows for it (its parameters
written in); the preparing and closing themselves are not replayed. Without
--connection the connection that sent the most statements is taken.
"""
import argparse
import re
import sys
from collections import Counter, namedtuple

Entry = namedtuple("Entry", "connection command argument")

# "261213  1:01:33\t     7 Query\tselect 1": the time only when it changed.
ENTRY_START = re.compile(rb"^(?:\d{6} +\d{1,2}:\d{2}:\d{2})?\t+ *(\d+) "
                         rb"([A-Z][A-Za-z]*(?: [A-Z][A-Za-z]*)?)\t(.*)$", re.DOTALL)
# Lines the server writes when it opens the log file, also in its middle.
PREAMBLE = re.compile(rb"^(\S+, Version: .*started with:|Tcp port: .*|Time\t+ *Id Command\tArgument)\r?$")
CONNECT_DATABASE = re.compile(rb" on (\S*) using ")
DELIMITER = b"$$$$"
STATEMENTS = ("Query", "Execute")
NOT_REPLAYED = ("Prepare", "Close stmt")


def parse_entries(data):
    """Entries of the log in order; an entry's argument spans the lines up to
    the next entry, joined with the line feeds that separated them."""
    entries, current = [], None
    if data.endswith(b"\n"):
        data = data[:-1]
    for line in data.split(b"\n"):
        start = ENTRY_START.match(line)
        if start or PREAMBLE.match(line):
            if current:
                entries.append(current)
            current = None
            if start:
                current = Entry(int(start.group(1)), start.group(2).decode(), [start.group(3)])
        elif current:
            current.argument.append(line)
    if current:
        entries.append(current)
    return [e._replace(argument=b"\n".join(e.argument)) for e in entries]


def busiest_connection(entries):
    counts = Counter(e.connection for e in entries if e.command in STATEMENTS)
    if not counts:
        raise ValueError("the log holds no statement")
    return counts.most_common(1)[0][0]


def use(database):
    return b"USE `" + database + b"`"


def replay_statements(entries, connection):
    """The statements one connection sent, in order; a change of database
    (at login or by the select-database command) becomes USE."""
    statements = []
    for entry in (e for e in entries if e.connection == connection):
        if entry.command == "Connect":
            database = CONNECT_DATABASE.search(entry.argument)
            if database and database.group(1):
                statements.append(use(database.group(1)))
        elif entry.command == "Init DB":
            statements.append(use(entry.argument.strip()))
        elif entry.command in STATEMENTS:
            statements.append(entry.argument)
        elif entry.command in NOT_REPLAYED:
            continue
        elif entry.command == "Quit":
            break
        else:
            print(f"extract_log: {entry.command} of connection {connection} not replayed",
                  file=sys.stderr)
    return statements


def statement_kinds(statements):
    """How many statements of each kind (first word, lower case), most first."""
    kinds = Counter(s.split(None, 1)[0].decode("ascii", "replace").lower()
                    for s in statements if s.strip())
    return ", ".join(f"{count} {kind}" for kind, count in kinds.most_common())


def replay_script(statements):
    for statement in statements:
        if DELIMITER in statement:
            raise ValueError(f"a statement contains the delimiter {DELIMITER.decode()}")
    body = b"".join(s + b"\n" + DELIMITER + b"\n" for s in statements)
    return b"DELIMITER " + DELIMITER + b"\n" + body


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("log")
    parser.add_argument("--connection", type=int, help="connection id (default: the busiest)")
    args = parser.parse_args()
    with open(args.log, "rb") as f:
        entries = parse_entries(f.read())
    try:
        connection = args.connection or busiest_connection(entries)
        statements = replay_statements(entries, connection)
        sys.stdout.buffer.write(replay_script(statements))
        print(f"connection {connection}: {len(statements)} statements "
              f"({statement_kinds(statements)})", file=sys.stderr)
    except ValueError as error:
        sys.exit(f"extract_log: {error}")


if __name__ == "__main__":
    main()
