"""Checks the statement bytes against every fact the update program relies on.

It reads only the bytes, never the generator's tables, so it also catches a fault in
the way the rows were put together.
"""

import re
from collections import Counter

from tariff_units import UNIT_COUNTS

SIZE = 278175
HEADER = b"INSERT INTO `tarifa2020` VALUES"
ROW = re.compile(rb"\('(\d{10})','([A-Z]{3})',(0|[1-9]\d?(?:\.[1-9])?|0\.[1-9]),(5|18)\)")
FIRST_ROWS = [b"('0101210000','PCS',0,5),", b"('0101291000','PCS',0,5),",
              b"('0101299000','PCS',0,5),"]
LAST_ROWS = [b"('9704000000','KGM',7,18),", b"('9705000000','KGM',7,18),",
             b"('9706000000','KGM',7,18)"]
FRACTIONAL = {"2.1", "2.5", "3.7", "5.5", "6.5", "12.5", "17.5"}
COMMONEST = [("0", 3945), ("15", 1121), ("5", 1085), ("10", 778)]


def _check(condition, message):
    if not condition:
        raise AssertionError(message)


def _rows(data):
    _check(len(data) == SIZE, "size %d, not %d" % (len(data), SIZE))
    _check(b";" not in data and not data.endswith(b"\r\n"), "semicolon or final break")
    _check(data.count(b"\n") == data.count(b"\r\n") == data.count(b"\r"), "bare CR or LF")
    lines = data.split(b"\r\n")
    _check(lines[0] == HEADER, "header line")
    _check(lines[1:4] == FIRST_ROWS and lines[-3:] == LAST_ROWS, "first or last rows")
    rows = []
    for number, line in enumerate(lines[1:], start=1):
        body = line if number == len(lines) - 1 else line[:-1]
        _check(number == len(lines) - 1 or line.endswith(b","), "comma after row %d" % number)
        match = ROW.fullmatch(body)
        _check(match is not None, "row %d: %r" % (number, line))
        rows.append(tuple(g.decode("ascii") for g in match.groups()))
    return rows


def verify(data):
    rows = _rows(data)
    codes = [r[0] for r in rows]
    _check(len(rows) == 9835, "%d rows" % len(rows))
    _check(all(a < b for a, b in zip(codes, codes[1:])), "codes not strictly ascending")
    chapters = {c[:2] for c in codes}
    _check(chapters == {"%02d" % n for n in range(1, 98)} - {"77"}, "chapters")
    rates = Counter(r[2] for r in rows)
    _check(len(rates) == 66 and "75" in rates, "%d rates" % len(rates))
    _check(all(0 <= float(r) <= 75 for r in rates), "rate out of range")
    _check({r for r in rates if "." in r} == FRACTIONAL, "fractional rates")
    _check(sum(rates[r] for r in FRACTIONAL) == 611, "fractional rows")
    _check(rates.most_common(5)[:4] == COMMONEST and rates.most_common(5)[4][1] < 778,
           "commonest rates %s" % rates.most_common(5))
    _check(Counter(r[3] for r in rows) == Counter({"18": 7624, "5": 2211}), "VAT")
    _check(Counter(r[1] for r in rows) == Counter(UNIT_COUNTS), "unit counts")
