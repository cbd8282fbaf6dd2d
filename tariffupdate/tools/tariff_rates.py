"""Customs rates: high on farm produce and food, low or nil on raw materials, machinery
and chemicals, in between on textiles and consumer goods.

How often each rate occurs is fixed first (RATE_COUNTS). Chapters are grouped by the kind
of goods; the group of a chapter says how likely each rate is there. Iterative
proportional fitting turns those likelihoods into an exact number of codes per group and
rate, and each group then hands out its numbers heading by heading, so that the codes of
a heading share one rate unless the numbers force a split by subheading.
"""

from tariff_codes import apportion
from tariff_rng import Rng
from tariff_rate_groups import GROUP_OF_CHAPTER, group_preferences

# The statement's size depends only on the characters the rates take, since codes, units
# and VAT rates are fixed: header line and CR LF 33 bytes, each row 22 bytes plus its rate
# and VAT, "," CR LF after all rows but the last, and the VAT rates 17,459 characters.
# That leaves 14,811 characters for the 9,835 rates. With 0, 5, 10, 15 and the fractional
# rates given, the other single-digit rates must occur 440 times more often than 12.5 and
# 17.5 together: 500 against 60 here.
FRACTIONAL_COUNTS = {"2.1": 40, "2.5": 95, "3.7": 110, "5.5": 120, "6.5": 186,
                     "12.5": 35, "17.5": 25}
SINGLE_DIGIT_COUNTS = {"1": 40, "2": 55, "3": 90, "4": 45, "6": 60, "7": 120, "8": 50,
                       "9": 40}
TWO_DIGIT_RATES = [11, 12, 13, 14, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                   29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 40, 42, 44, 45, 46, 48, 50, 52,
                   54, 55, 56, 58, 60, 62, 64, 65, 68, 70, 72, 75]
TWO_DIGIT_TOTAL = 1795


def _two_digit_weight(rate):
    # Round rates are far commoner than the others, and low rates than high ones.
    if rate == 20:
        return 24.0
    if rate % 5 == 0:
        return (10.0 if rate % 10 == 0 else 6.0) * (30.0 / max(rate, 30)) ** 2
    return 1.0 if rate < 30 else 0.4


def _two_digit_counts():
    weights = [_two_digit_weight(r) for r in TWO_DIGIT_RATES]
    counts = apportion(TWO_DIGIT_TOTAL, weights, minimum=3)
    return {str(r): c for r, c in zip(TWO_DIGIT_RATES, counts)}


RATE_COUNTS = {"0": 3945, "15": 1121, "5": 1085, "10": 778, **FRACTIONAL_COUNTS,
               **SINGLE_DIGIT_COUNTS, **_two_digit_counts()}

# Headings whose rate is set outright: the horses that open the list and works of art.
FIXED_RATES = {"0101": "0", "9701": "7", "9702": "7", "9703": "7", "9704": "7",
               "9705": "7", "9706": "7"}


def _fit(group_sizes, targets, preferences):
    """Iterative proportional fitting: a matrix near the preferences with the given sums."""
    matrix = {g: dict(preferences[g]) for g in group_sizes}
    for _ in range(500):
        for g, row in matrix.items():
            total = sum(row.values())
            for v in row:
                row[v] *= group_sizes[g] / total
        for v, target in targets.items():
            total = sum(matrix[g].get(v, 0.0) for g in matrix)
            for g in matrix:
                if v in matrix[g]:
                    matrix[g][v] *= target / total
    return matrix


def _round(matrix, group_sizes, targets):
    """Whole numbers with exactly the rate totals and exactly the group sizes."""
    counts = {g: {} for g in matrix}
    for v, target in targets.items():
        groups = [g for g in matrix if v in matrix[g]]
        shares = [matrix[g][v] for g in groups]
        for g, n in zip(groups, apportion(target, shares, minimum=0)):
            counts[g][v] = n
    # Move single codes of a rate from groups that got too many to groups with too few.
    while True:
        excess = {g: sum(counts[g].values()) - group_sizes[g] for g in counts}
        over = [g for g in excess if excess[g] > 0]
        if not over:
            return counts
        under = [g for g in excess if excess[g] < 0]
        g_over = over[0]
        moves = [(matrix[g_over][v] - counts[g_over][v] + 1, v, g) for g in under
                 for v in counts[g_over] if counts[g_over][v] > 0 and v in counts[g]]
        _, v, g_under = max(moves)
        counts[g_over][v] -= 1
        counts[g_under][v] += 1


def _pick(rng, remaining, size):
    fitting = [v for v in sorted(remaining) if remaining[v] >= size]
    if not fitting:
        return None
    return rng.weighted(fitting, [remaining[v] for v in fitting])


def _hand_out(rng, blocks, remaining, rates):
    """Gives each block of codes one rate; a block no rate can take whole is split."""
    for block in sorted(blocks, key=lambda b: (-len(b), b[0])):
        rate = _pick(rng, remaining, len(block))
        if rate is not None:
            remaining[rate] -= len(block)
            rates.update((code, rate) for code in block)
        elif len(block) > 1:
            key = 6 if len(set(c[:6] for c in block)) > 1 else 8 if len(
                set(c[:8] for c in block)) > 1 else 10
            parts = {}
            for code in block:
                parts.setdefault(code[:key], []).append(code)
            _hand_out(rng, list(parts.values()), remaining, rates)


def assign_rates(codes, seed):
    """Returns {code: rate text} with every rate on exactly RATE_COUNTS codes."""
    rng = Rng(seed)
    rates = {c: FIXED_RATES[c[:4]] for c in codes if c[:4] in FIXED_RATES}
    targets = dict(RATE_COUNTS)
    for rate in rates.values():
        targets[rate] -= 1
    headings = {}
    for code in codes:
        if code not in rates:
            headings.setdefault(code[:4], []).append(code)
    group_sizes, group_blocks = {}, {}
    for heading, block in headings.items():
        group = GROUP_OF_CHAPTER[heading[:2]]
        group_sizes[group] = group_sizes.get(group, 0) + len(block)
        group_blocks.setdefault(group, []).append(block)
    preferences = {g: group_preferences(g, targets) for g in group_sizes}
    counts = _round(_fit(group_sizes, targets, preferences), group_sizes, targets)
    for group in sorted(group_blocks):
        remaining = {v: n for v, n in counts[group].items() if n > 0}
        _hand_out(rng, group_blocks[group], remaining, rates)
    return rates
