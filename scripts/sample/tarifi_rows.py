"""Rows of the 2019 tariff tables of the sample companies.

The primary company's table holds most 2020 codes (some at another rate, unit
or VAT), lacks about 500 of them (new in 2020), and holds several hundred codes
that the 2020 list drops, some of which had already left the tariff before
2019. A few codes occur twice, as in tables kept by hand for years.
"""
from collections import namedtuple

from descriptions import describe
from tariff_list import RATE_WEIGHTS

TarifiRow = namedtuple("TarifiRow", "tarifa opis stapka em ddv years vaziod vazido")

FIRST_YEAR, LAST_YEAR = 2006, 2019
NEW_IN_2020 = 500
DISCONTINUED = 620
UNIT_SWAPS = {"KGM": "PCS", "PCS": "KGM", "LTR": "KGM", "MTK": "MTR", "PRS": "PCS"}


def _flags(start, end, rng):
    """Year flags 2006..2019: 1 from start to end, now and then a year missing,
    as when a code was left out of one year's tariff by mistake."""
    flags = [1 if start <= y <= end else 0 for y in range(FIRST_YEAR, LAST_YEAR + 1)]
    if end - start > 4 and rng.random() < 0.03:
        flags[rng.randint(start + 1, end - 1) - FIRST_YEAR] = 0
    return flags


def _start_year(rng):
    return FIRST_YEAR if rng.random() < 0.55 else rng.randint(FIRST_YEAR + 1, LAST_YEAR)


def _row(code, rate, unit, vat, start, end, rng):
    return TarifiRow(code, describe(code, rng), rate, unit, vat, _flags(start, end, rng),
                     f"{start}-01-01", f"{end}-12-31")


def _current_row(listed, rng):
    """A 2019 row of a code that the 2020 list keeps, now and then with the
    rate, unit or VAT the 2020 list changes."""
    rate = listed.rate
    if rng.random() < 0.07:
        rate = rng.choice([r for r in RATE_WEIGHTS if r != listed.rate])
    unit = listed.unit
    if rng.random() < 0.02:
        unit = UNIT_SWAPS.get(listed.unit, "KGM")
    vat = listed.vat
    if rng.random() < 0.03:
        vat = 5 if listed.vat == 18 else 18
    return _row(listed.code, rate, unit, vat, _start_year(rng), LAST_YEAR, rng)


def _dropped_codes(listed_codes, count, rng):
    """Codes of the 2019 table that the 2020 list no longer has: neighbours of
    listed codes, differing in the last four digits."""
    codes = set()
    pool = sorted(listed_codes)
    while len(codes) < count:
        code = rng.choice(pool)[:6] + f"{rng.randint(0, 9999):04d}"
        if code not in listed_codes:
            codes.add(code)
    return sorted(codes)


def _dropped_row(code, rng):
    rate = rng.choice(list(RATE_WEIGHTS))
    unit, vat = rng.choice(["KGM", "KGM", "KGM", "PCS", "LTR"]), rng.choice([18, 18, 5])
    if rng.random() < 0.7:  # in the 2019 tariff, gone in 2020
        return _row(code, rate, unit, vat, _start_year(rng), LAST_YEAR, rng)
    end = rng.randint(FIRST_YEAR + 2, LAST_YEAR - 1)
    return _row(code, rate, unit, vat, rng.randint(FIRST_YEAR, end - 1), end, rng)


def _twins(rows, rng, count):
    """Second rows for a few codes: mostly an older row closed years ago, in a
    few cases the same current code entered twice."""
    twins = []
    for row in rng.sample(rows, count):
        if rng.random() < 0.35:
            twins.append(row._replace(opis=describe(row.tarifa, rng)))
        else:
            end = rng.randint(FIRST_YEAR + 1, LAST_YEAR - 2)
            twins.append(_row(row.tarifa, row.stapka, row.em, row.ddv, FIRST_YEAR, end, rng))
    return twins


def primary_rows(listed, rng):
    """The 2019 `tarifi` of `baza`, ordered by code."""
    new_codes = set(rng.sample([r.code for r in listed], NEW_IN_2020))
    rows = [_current_row(r, rng) for r in listed if r.code not in new_codes]
    listed_codes = {r.code for r in listed}
    rows += [_dropped_row(c, rng) for c in _dropped_codes(listed_codes, DISCONTINUED, rng)]
    rows += _twins(rows, rng, 14)
    return sorted(rows, key=lambda r: (r.tarifa, r.vaziod))


def secondary_rows(primary, listed, rng):
    """The 2019 `tarifi` of `baza1`: a smaller company that copied about half
    of the primary table years ago and changed some rates by hand."""
    rows = []
    for row in primary:
        if rng.random() < 0.55:
            if rng.random() < 0.05:
                row = row._replace(stapka=rng.choice(list(RATE_WEIGHTS)))
            rows.append(row)
    listed_codes = {r.code for r in listed} | {r.tarifa for r in primary}
    rows += [_dropped_row(c, rng) for c in _dropped_codes(listed_codes, 40, rng)]
    return sorted(rows, key=lambda r: (r.tarifa, r.vaziod))
