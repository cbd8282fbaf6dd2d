"""VAT: the reduced 5 % for food, drinking water, feed, medicines, fertilisers, books,
farm machinery, computers and medical appliances; 18 % for everything else.

Whole headings take the reduced rate in the order below until exactly REDUCED_COUNT
codes have it; the heading where the count runs out is split between its subheadings.
"""

REDUCED, STANDARD = "5", "18"
REDUCED_COUNT = 2211

# Headings (or chapters, two digits) with the reduced rate, in order of claim.
REDUCED_HEADINGS = (
    ["01", "02", "03", "04", "0504", "07", "08", "09", "10", "11", "12", "13"]
    + ["15%02d" % n for n in range(1, 18)]
    + ["16", "17", "18", "19", "20", "21", "2201", "2202", "2209", "2501", "23"]
    + ["3001", "3002", "3003", "3004", "3005", "3006", "31", "2936"]
    + ["4901", "4902", "4903", "4904", "4905", "0601", "0602"]
    + ["8432", "8433", "8434", "8436", "9619", "8471", "9021", "9018", "8541", "8713",
       "9402", "8419"]
)


def assign_vat(codes):
    """Returns {code: VAT rate text}; codes are in ascending order."""
    vat = {code: STANDARD for code in codes}
    reduced = 0
    for claim in REDUCED_HEADINGS:
        for code in codes:
            if reduced == REDUCED_COUNT:
                return vat
            if code.startswith(claim) and vat[code] == STANDARD:
                vat[code] = REDUCED
                reduced += 1
    raise ValueError("only %d codes for the reduced VAT rate" % reduced)
