"""Units of measure: kilograms for most goods, the supplementary unit where the goods
are counted, measured or valued by something else (pieces, litres, pure alcohol, carats).

Each unit is laid on the codes of its headings in code order until it has exactly the
number of codes the list must show; whatever no unit claims is weighed in kilograms.
"""

UNIT_COUNTS = {
    "KGM": 7117, "PCS": 1663, "MTK": 432, "LTR": 160, "MTQ": 149, "PRS": 104, "LPA": 59,
    "GRM": 51, "KSD": 17, "MTR": 13, "KNI": 12, "MIL": 9, "GFI": 7, "KDW": 5, "KPP": 5,
    "KPO": 5, "CTM": 5, "NCL": 5, "KUR": 4, "CCT": 3, "TJO": 2, "CEN": 2, "EAB": 1,
    "MWH": 1, "KSH": 1, "KOH": 1, "KHY": 1, "KMA": 1,
}

# Codes whose unit is fixed one by one.
FIXED_UNITS = {
    "2711110000": "TJO", "2711210000": "TJO", "2716000000": "MWH",
    "2815110000": "KSH", "2815200000": "KOH", "2847000000": "KHY",
    "2844101000": "KUR", "2844103000": "KUR", "2844105000": "KUR", "2844109000": "KUR",
    "2844202500": "GFI", "2844203100": "GFI", "2844203500": "GFI", "2844205100": "GFI",
    "2844205900": "GFI", "2844209100": "GFI", "2844209900": "GFI",
    "7102100000": "CTM", "7102210000": "CTM", "7102290000": "CTM", "7102310000": "CTM",
    "7102390000": "CTM",
    "8901101000": "CCT", "8901109000": "CCT", "8901201000": "CCT",
}

# unit -> headings (or whole chapters, two digits) whose codes take it, in order of claim.
UNIT_HEADINGS = [
    ("KMA", ["2921"]),                       # methylamines, by weight of the amine
    ("EAB", ["4907"]),
    ("CEN", ["0407"]),                       # eggs for hatching, by the hundred
    ("KDW", ["2003"]),                       # mushrooms in brine, drained weight
    ("LPA", ["2207", "2208"]),               # spirits, by litre of pure alcohol
    ("MIL", ["2402", "3605"]),               # cigarettes and matches, by the thousand
    ("KNI", ["3102"]), ("KPP", ["3103"]), ("KPO", ["3104"]),   # fertilisers by nutrient
    ("KSD", ["4701", "4702", "4703", "4704", "4705", "4706"]),  # pulp, 90 % dry
    ("NCL", ["8506"]),                       # primary cells
    ("MTR", ["3706", "3702"]),               # film in rolls, by the metre
    ("GRM", ["7106", "7108", "7110", "7112", "7101", "7103", "7104", "7105", "7107",
             "7109", "7111"]),               # precious metals and stones
    ("PRS", ["6401", "6402", "6403", "6404", "6405", "6115", "6116", "6216"]),
    ("MTQ", ["4403", "4407", "4412", "4401", "4408", "4406"]),  # wood by volume
    ("LTR", ["2201", "2202", "2203", "2204", "2205", "2206", "2209", "2009", "0401",
             "0403"]),
    ("MTK", ["57", "5007", "5111", "5112", "5113", "5208", "5209", "5210", "5211", "5212",
             "5309", "5310", "5311", "5407", "5408", "5512", "5513", "5514", "5515",
             "5516", "5801", "5802", "5803", "5804", "5806", "5809", "5811", "5903", "5905",
             "5907", "60", "4814", "7003",
             "7004", "7005"]),
    ("PCS", ["0102", "0103", "0104", "0105", "0106",            # live animals
             "8701", "8702", "8703", "8704", "8705", "8711", "8712", "8713",
             "8901", "8902", "8903", "8904", "8905", "8906", "8802",
             "9101", "9102", "9201", "9202", "9301", "9302", "9303",
             "61", "62",                                            # garments
             "8407", "8408", "8413", "8414", "8415", "8418", "8422", "8424", "8425",
             "8426", "8427", "8429", "8430", "8432", "8433", "8443", "8450", "8451",
             "8452", "8456", "8457", "8458", "8459", "8460", "8461", "8462", "8463",
             "8467", "8469", "8470", "8471", "8472", "8501", "8502", "8504", "8507",
             "8508", "8509", "8510", "8513", "8515", "8516", "8517", "8518", "8519",
             "8521", "8525", "8526", "8527", "8528", "8531", "8539", "8540", "8543",
             "9006", "9007", "9008", "9011", "9012", "9015", "9018", "9022", "9025",
             "9026", "9027", "9028", "9030", "9401", "9403", "9405", "9504",
             "8401", "8402", "8403", "8405", "8406", "8410", "8411", "8412", "8416",
             "8417", "8419", "8420", "8423", "8428", "8434", "8435", "8436", "8437",
             "8438", "8439", "8440", "8441", "8444", "8445", "8446", "8447", "8453",
             "8454", "8455", "8464", "8465", "8474", "8475", "8477", "8478", "8479",
             "8511", "8512", "8514", "8530", "9005", "9010", "9013", "9014", "9016",
             "9017", "9019", "9024", "9029", "9031", "9032"]),
]

# Headings inside a claimed chapter that keep the kilogram (accessories, parts, waste).
KEEP_KILOGRAM = {"6117", "6217", "5705"}


def _claims(code, claim):
    return code.startswith(claim) and code[:4] not in KEEP_KILOGRAM


def assign_units(codes):
    """Returns {code: unit} with every unit on exactly its number of codes."""
    units = dict(FIXED_UNITS)
    counts = {u: 0 for u in UNIT_COUNTS}
    for unit in units.values():
        counts[unit] += 1
    # The live horses of heading 0101 lead the list and are counted by the piece.
    for code in codes:
        if code.startswith("0101"):
            units[code] = "PCS"
            counts["PCS"] += 1
    for unit, claims in UNIT_HEADINGS:
        for claim in claims:
            for code in codes:
                if counts[unit] == UNIT_COUNTS[unit]:
                    break
                if code not in units and _claims(code, claim):
                    units[code] = unit
                    counts[unit] += 1
        if counts[unit] != UNIT_COUNTS[unit]:
            raise ValueError("%s: only %d codes to claim" % (unit, counts[unit]))
    for code in codes:
        units.setdefault(code, "KGM")
    return units
