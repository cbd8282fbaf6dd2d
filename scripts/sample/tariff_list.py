"""The 2020 tariff list: read from the program's list file, or made up with the
same shape when that file is not there yet.

A row is (code, unit, rate, vat): code and unit as text, rate as the text the
list writes ("0", "12.5"), vat as an int.
"""
import re
from collections import namedtuple

TariffRow = namedtuple("TariffRow", "code unit rate vat")

HEADER = "INSERT INTO `tarifa2020` VALUES"
ROW_PATTERN = re.compile(r"\('(\d{10})','([A-Z]{3})',(\d+(?:\.\d+)?),(\d+)\)")

# Units and how often the 2020 list uses them.
UNIT_WEIGHTS = {
    "KGM": 7117, "PCS": 1663, "MTK": 432, "LTR": 160, "MTQ": 149, "PRS": 104,
    "LPA": 59, "GRM": 51, "KSD": 17, "MTR": 13, "KNI": 12, "MIL": 9, "GFI": 7,
    "KDW": 5, "KPP": 5, "KPO": 5, "CTM": 5, "NCL": 5, "KUR": 4, "CCT": 3,
    "TJO": 2, "CEN": 2, "EAB": 1, "MWH": 1, "KSH": 1, "KOH": 1, "KHY": 1, "KMA": 1,
}
RATE_WEIGHTS = {
    "0": 3945, "15": 1121, "5": 1085, "10": 778, "20": 420, "2.5": 180, "12.5": 150,
    "17.5": 90, "3.7": 60, "6.5": 60, "5.5": 41, "2.1": 30, "1": 120, "2": 140,
    "3": 180, "4": 160, "6": 200, "7": 230, "8": 220, "9": 90, "11": 60, "12": 100,
    "14": 50, "16": 40, "18": 60, "25": 60, "30": 50, "35": 20, "45": 10, "75": 5,
}
LIST_SIZE = 9835
# Chapters with many codes in the real tariff (machines, vehicles, chemicals...).
BIG_CHAPTERS = {84: 8, 85: 6, 29: 5, 39: 3, 72: 3, 73: 3, 87: 3, 28: 3, 62: 2, 61: 2}


def read_list(path):
    """Rows of the list file in file order; raises ValueError on a malformed file."""
    with open(path, encoding="ascii") as f:
        text = f.read()
    if not text.startswith(HEADER):
        raise ValueError(f"{path}: does not start with {HEADER!r}")
    rows = [TariffRow(c, u, r, int(v)) for c, u, r, v in ROW_PATTERN.findall(text)]
    if not rows:
        raise ValueError(f"{path}: no rows")
    return rows


def write_list(rows, path):
    """Writes the list as the program sends it: one INSERT, one row a line."""
    lines = [f"('{r.code}','{r.unit}',{r.rate},{r.vat})" for r in rows]
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write(HEADER + "\n" + ",\n".join(lines) + "\n")


def _weighted(rng, weights):
    return rng.choices(list(weights), weights=list(weights.values()))[0]


def _chapter_sizes(rng):
    chapters = [c for c in range(1, 98) if c != 77]
    weights = [BIG_CHAPTERS.get(c, 1) * rng.uniform(0.5, 1.5) for c in chapters]
    scale = LIST_SIZE / sum(weights)
    sizes = {c: max(3, round(w * scale)) for c, w in zip(chapters, weights)}
    sizes[84] += LIST_SIZE - sum(sizes.values())  # exact total
    return sizes


def synthetic_list(rng):
    """A list of LIST_SIZE unique ascending codes over chapters 01-97 (no 77)."""
    rows = []
    for chapter, size in sorted(_chapter_sizes(rng).items()):
        codes = set()
        headings = max(2, size // 40)
        while len(codes) < size:
            heading = rng.randint(1, headings)
            codes.add(f"{chapter:02d}{heading:02d}{rng.randint(0, 999999):06d}")
        for code in sorted(codes):
            vat = 5 if rng.random() < 0.225 else 18
            rows.append(TariffRow(code, _weighted(rng, UNIT_WEIGHTS),
                                  _weighted(rng, RATE_WEIGHTS), vat))
    return rows
