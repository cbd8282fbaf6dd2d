#!/usr/bin/env python3
"""Records the seed corpus of the fuzz targets from a real server.

Runs the built tariffupdate and alter through a recording relay against the
throwaway server of scripts/testdb (MYSQL_HOST, MYSQL_TCP_PORT, MYSQL_PWD), then
cuts what the server said into the packets each target reads. Packets the test
server never sends (an auth switch, caching_sha2's extra data) are made from the
protocol's documented layout. Usage:

    eval "$(scripts/testdb env DIR)"
    tests/fuzz/record_corpus.py build/bin [tests/fuzz/corpus]
"""
import hashlib
import os
import socket
import struct
import subprocess
import sys
import threading
from pathlib import Path

HOST = os.environ["MYSQL_HOST"]
PORT = int(os.environ["MYSQL_TCP_PORT"])
PASSWORD = os.environ["MYSQL_PWD"]

FIXTURE = """
DROP DATABASE IF EXISTS baza; DROP DATABASE IF EXISTS baza1; DROP DATABASE IF EXISTS gbaza;
CREATE DATABASE baza DEFAULT CHARACTER SET cp1251;
CREATE TABLE baza.tarifi (id int NOT NULL AUTO_INCREMENT, tarifa varchar(10), tar1 char(4), tar2 char(2),
  tar3 char(2), tar4 char(2), opis text, stapka decimal(5,2), em varchar(3), ddv tinyint,
  y2006 int(1), y2007 int(1), y2008 int(1), y2009 int(1), y2010 int(1), y2011 int(1), y2012 int(1),
  y2013 int(1), y2014 int(1), y2015 int(1), y2016 int(1), y2017 int(1), y2018 int(1), y2019 int(1),
  vaziod date, vazido date, PRIMARY KEY (id), KEY (tarifa)) ENGINE=MyISAM DEFAULT CHARSET=cp1251;
INSERT INTO baza.tarifi (tarifa, opis, stapka, em, ddv, y2019, vaziod) VALUES
  ('0101210000', UNHEX('6974277320225C2200D0E0'), 5.00, 'PCS', 18, 1, '2019-01-01'),
  ('0101291000', NULL, 2.50, 'KGM', NULL, 0, NULL), ('0101291000', 'twice', 2.50, 'KGM', 5, 1, NULL);
CREATE DATABASE gbaza DEFAULT CHARACTER SET cp1251;
CREATE TABLE gbaza.korisnik (id int PRIMARY KEY, odobrenie varchar(20), brgar varchar(15)) ENGINE=MyISAM;
CREATE TABLE gbaza.sbroj (id int PRIMARY KEY, Sbr varchar(10)) ENGINE=MyISAM;
"""


def mariadb(sql):
    subprocess.run(["mariadb", "--no-defaults", "-h", HOST, "-P", str(PORT), "-uroot",
                    "--default-character-set=binary"], input=sql.encode("cp1251"), check=True,
                   env={**os.environ, "MYSQL_PWD": PASSWORD})


class Relay:
    """Forwards loopback connections to the server and keeps what the server sent."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.streams = []  # server bytes, one per connection
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            client, _ = self.listener.accept()
            server = socket.create_connection((HOST, PORT))
            received = bytearray()
            self.streams.append(received)
            threading.Thread(target=self.pipe, args=(server, client, received), daemon=True).start()
            threading.Thread(target=self.pipe, args=(client, server, None), daemon=True).start()

    @staticmethod
    def pipe(source, target, keep):
        try:
            while data := source.recv(65536):
                if keep is not None:
                    keep.extend(data)
                target.sendall(data)
        except OSError:
            pass  # the other direction closed the connection first
        target.close()


def run_program(binary, relay_port):
    # The command line wins over the settings files, which name the server's own port.
    subprocess.run([binary, f"--host={HOST}", f"--port={relay_port}"],
                   env={**os.environ, "MAINT_CONSOLE": "1", "DISPLAY": ""}, timeout=300)


def packets(stream):
    """(sequence id, framed bytes) of every packet in a server stream."""
    at = 0
    while at + 4 <= len(stream):
        length = int.from_bytes(stream[at:at + 3], "little")
        yield stream[at + 3], bytes(stream[at:at + 4 + length])
        at += 4 + length


def answers(stream):
    """The stream cut into answers: a new one starts at sequence id 0 or 1."""
    groups = []
    for sequence, packet in packets(stream):
        if sequence <= 1 or not groups:
            groups.append([])
        groups[-1].append(packet)
    return groups


class Corpus:
    def __init__(self, root):
        self.root = Path(root)
        self.counts = {}

    def add(self, target, data, limit=40):
        if self.counts.get(target, 0) >= limit:
            return
        directory = self.root / target
        directory.mkdir(parents=True, exist_ok=True)
        name = hashlib.sha1(data).hexdigest()[:16]
        if not (directory / name).exists():
            (directory / name).write_bytes(data)
            self.counts[target] = self.counts.get(target, 0) + 1


def classify(corpus, stream):
    groups = answers(stream)
    login, commands = groups[0], groups[1:]
    corpus.add("greeting", login[0][4:])
    corpus.add("login_exchange", b"\x3f" + b"".join(login))
    for packet in login[1:]:
        corpus.add("ok" if packet[4] == 0 else "err", packet[4:])
    # Three answers in a row, as queries sent ahead of their answers get them.
    for first in range(0, len(commands) - 2, 3):
        raw = b"".join(b"".join(group) for group in commands[first:first + 3])
        if len(raw) < 6000:
            corpus.add("query_pipeline", b"\x3f" + raw, limit=10)
    for group in commands:
        raw = b"".join(group)
        if len(raw) < 6000:
            corpus.add("query_exchange", b"\x3f" + raw, limit=25)
            corpus.add("framing", b"\x5f" + raw, limit=15)
        first = group[0][4:]
        if first[0] == 0x00:
            corpus.add("ok", first)
            continue
        if first[0] == 0xFF:
            corpus.add("err", first)
            continue
        count = first[0]
        for packet in group[1:1 + count]:
            corpus.add("column_definition", packet[4:])
            corpus.add("lenenc", packet[4:], limit=10)
        for packet in group[1 + count:]:
            payload = packet[4:]
            if payload[0] == 0xFE and len(payload) < 9:
                corpus.add("eof", payload)
            else:
                corpus.add("text_row", bytes([count]) + payload, limit=30)
                corpus.add("lenenc", payload, limit=20)


def frame(sequence, payload):
    return struct.pack("<I", len(payload))[:3] + bytes([sequence]) + payload


def documented_packets(corpus):
    """Login packets of caching_sha2_password, which MariaDB does not speak."""
    nonce = bytes(range(65, 85))
    pem = subprocess.run("openssl genrsa 2048 2>/dev/null | openssl rsa -pubout 2>/dev/null",
                         shell=True, capture_output=True, check=True).stdout
    for plugin in (b"caching_sha2_password", b"mysql_native_password"):
        corpus.add("auth_switch", b"\xfe" + plugin + b"\0" + nonce + b"\0")
    corpus.add("auth_switch", b"\xfe")
    for data in (b"\x01\x03", b"\x01\x04", b"\x01" + pem):
        corpus.add("auth_more_data", data)
    greeting = (b"\x0a8.0.36\0" + struct.pack("<I", 7) + nonce[:8] + b"\0" + struct.pack("<H", 0xffff) +
                b"\x21" + struct.pack("<H", 2) + struct.pack("<H", 0xdfff) + b"\x15" + b"\0" * 10 +
                nonce[8:] + b"\0" + b"caching_sha2_password\0")
    ok = b"\x00\x00\x00\x02\x00\x00\x00"
    corpus.add("greeting", greeting)
    corpus.add("login_exchange", b"\x3f" + frame(0, greeting) + frame(2, b"\x01\x03") + frame(4, ok))
    corpus.add("login_exchange", b"\xbf" + frame(0, greeting) + frame(2, b"\x01\x04") +
               frame(4, b"\x01" + pem) + frame(6, ok))
    corpus.add("login_exchange", b"\x3f" + frame(0, greeting) +
               frame(2, b"\xfemysql_native_password\0" + nonce + b"\0") + frame(4, ok))
    # Insisting on TLS (bit 6): the SSL request goes first and the response after it
    # with sequence 2, then caching_sha2's full authentication sends the password.
    corpus.add("login_exchange", b"\x7f" + frame(0, greeting) + frame(3, b"\x01\x04") + frame(5, ok))
    # MariaDB's ed25519: a switch with 32 random bytes and no NUL after them.
    ed_nonce = bytes(range(100, 131)) + b"\0"
    corpus.add("auth_switch", b"\xfeclient_ed25519\0" + ed_nonce)
    corpus.add("login_exchange", b"\x3f" + frame(0, greeting) + frame(2, b"\xfeclient_ed25519\0" + ed_nonce) +
               frame(4, ok))
    corpus.add("eof", b"\xfe\x00\x00\x02\x00")
    corpus.add("eof", b"\xfe\x01\x00\x22\x00")
    # An ERR before the handshake has no SQL state; one after it has "#" and five bytes.
    too_many = b"\xff\x10\x04Too many connections"
    denied = b"\xff\x15\x04#28000Access denied for user 'root'@'127.0.0.1' (using password: YES)"
    corpus.add("err", too_many)
    corpus.add("err", denied)
    corpus.add("login_exchange", b"\x3f" + frame(0, too_many))
    corpus.add("login_exchange", b"\x3f" + frame(0, greeting) + frame(2, denied))


def main():
    bin_dir = Path(sys.argv[1])
    corpus = Corpus(sys.argv[2] if len(sys.argv) > 2 else Path(__file__).parent / "corpus")
    mariadb(FIXTURE)
    relay = Relay()
    run_program(str(bin_dir / "tariffupdate"), relay.port)
    run_program(str(bin_dir / "tariffupdate"), relay.port)  # the checks of an updated database
    run_program(str(bin_dir / "alter"), relay.port)  # fails at the missing profakturi: an ERR
    for stream in list(relay.streams):
        classify(corpus, stream)
    documented_packets(corpus)
    mariadb("DROP DATABASE IF EXISTS baza; DROP DATABASE IF EXISTS gbaza;")
    for target, count in sorted(corpus.counts.items()):
        print(f"{target}: {count} new seeds")


if __name__ == "__main__":
    main()
