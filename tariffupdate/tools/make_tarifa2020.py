#!/usr/bin/env python3
"""Writes tariffupdate/tarifa2020.sql, the 2020 tariff list as the one INSERT statement
that the update program sends verbatim, and checks the written bytes.

The list is made up: codes shaped like the real nomenclature, units that fit the goods,
rates and VAT alike within a heading, and exactly the totals the program relies on.
Everything comes from a fixed seed, so running this again gives the same bytes.

    python3 tariffupdate/tools/make_tarifa2020.py [output path]
"""

import os
import sys

sys.dont_write_bytecode = True  # leave no cache files in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tariff_codes import build_codes          # noqa: E402
from tariff_rates import assign_rates         # noqa: E402
from tariff_units import assign_units         # noqa: E402
from tariff_vat import assign_vat             # noqa: E402
from tariff_verify import verify              # noqa: E402

SEED = 2020
HEADER = "INSERT INTO `tarifa2020` VALUES"
# The statement's lines are joined with CR LF and it ends without a line break,
# exactly as the client sends a statement.
LINE_BREAK = "\r\n"


def statement_text():
    codes = [code for code, _ in build_codes(SEED)]
    units = assign_units(codes)
    rates = assign_rates(codes, SEED)
    vat = assign_vat(codes)
    rows = ["('%s','%s',%s,%s)" % (c, units[c], rates[c], vat[c]) for c in codes]
    return HEADER + LINE_BREAK + ("," + LINE_BREAK).join(rows)


def fnv1a64(data):
    """The digest the tests compare the embedded bytes with (64-bit FNV-1a)."""
    digest = 0xcbf29ce484222325
    for byte in data:
        digest = ((digest ^ byte) * 0x100000001b3) & 0xffffffffffffffff
    return digest


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "tarifa2020.sql")
    data = statement_text().encode("ascii")
    verify(data)
    with open(path, "wb") as out:
        out.write(data)
    print("%s: %d bytes, all facts hold, FNV-1a 64 0x%016x"
          % (os.path.normpath(path), len(data), fnv1a64(data)))


if __name__ == "__main__":
    main()
