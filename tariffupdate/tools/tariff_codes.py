"""The code structure of the 2020 list: chapters, headings, subheadings, national subdivisions.

Each code is ten digits: chapter (2), heading (2 more), HS subheading (2), and two
national levels of two digits each. Sizes follow the shape of the real nomenclature:
machinery, chemicals and meat are large chapters, plaiting materials and umbrellas small.
"""

from tariff_rng import Rng

TOTAL_CODES = 9835

# chapter -> (number of headings, relative size); chapter 77 is reserved in the HS.
CHAPTERS = {
    1: (6, 40), 2: (10, 230), 3: (8, 420), 4: (10, 160), 5: (11, 30), 6: (4, 40),
    7: (14, 140), 8: (14, 170), 9: (10, 60), 10: (8, 70), 11: (9, 90), 12: (14, 90),
    13: (2, 20), 14: (4, 10), 15: (22, 130), 16: (5, 90), 17: (4, 50), 18: (6, 40),
    19: (5, 70), 20: (9, 250), 21: (6, 60), 22: (9, 130), 23: (9, 50), 24: (3, 30),
    25: (30, 90), 26: (21, 40), 27: (16, 130), 28: (53, 270), 29: (42, 530),
    30: (6, 70), 31: (5, 50), 32: (15, 80), 33: (7, 50), 34: (7, 40), 35: (7, 30),
    36: (6, 12), 37: (7, 60), 38: (26, 160), 39: (26, 200), 40: (17, 90),
    41: (15, 60), 42: (6, 50), 43: (4, 15), 44: (21, 230), 45: (4, 10), 46: (2, 15),
    47: (7, 25), 48: (23, 200), 49: (11, 25), 50: (7, 15), 51: (13, 50), 52: (12, 200),
    53: (11, 30), 54: (8, 110), 55: (16, 150), 56: (9, 50), 57: (5, 30), 58: (11, 60),
    59: (11, 40), 60: (6, 100), 61: (17, 250), 62: (17, 280), 63: (10, 70), 64: (6, 80),
    65: (7, 10), 66: (3, 5), 67: (4, 10), 68: (15, 60), 69: (14, 50), 70: (20, 130),
    71: (18, 70), 72: (29, 450), 73: (26, 180), 74: (19, 90), 75: (8, 30), 76: (16, 80),
    78: (6, 10), 79: (7, 10), 80: (7, 10), 81: (13, 60), 82: (15, 100), 83: (11, 40),
    84: (87, 1150), 85: (48, 560), 86: (9, 30), 87: (16, 220), 88: (5, 25), 89: (8, 30),
    90: (33, 260), 91: (14, 70), 92: (9, 30), 93: (7, 30), 94: (6, 80), 95: (8, 50),
    96: (20, 80), 97: (6, 7),
}

# Heading numbers that the HS leaves out (deleted or never used).
HEADING_GAPS = {
    5: {3}, 14: {2, 3}, 15: {19}, 41: {8, 9, 10, 11}, 65: {3},
    78: {3, 5}, 79: {6}, 80: {4, 5, 6}, 92: {3, 4}, 95: {1, 2},
}

# Headings whose codes are laid down one by one (suffix after the heading).
FIXED_HEADINGS = {
    "0101": ["210000", "291000", "299000", "300000", "900000"],
    "2711": ["110000", "121100", "121900", "129100", "129300", "129400", "129700",
             "131000", "133000", "139100", "139700", "140000", "190000", "210000",
             "290000"],
    "2716": ["000000"],
    "2815": ["110000", "120000", "200000", "300000"],
    "2844": ["101000", "103000", "105000", "109000", "202500", "203100", "203500",
             "205100", "205900", "209100", "209900", "301100", "301900", "305100",
             "305500", "306100", "306900", "309100", "309900", "401000", "402000",
             "403000", "408000", "500000"],
    "2847": ["000000"],
    "7102": ["100000", "210000", "290000", "310000", "390000"],
    "8901": ["101000", "109000", "201000", "209000", "301000", "309000", "901000",
             "909000"],
    "9701": ["100000", "900000"],
    "9702": ["000000"], "9703": ["000000"], "9704": ["000000"],
    "9705": ["000000"], "9706": ["000000"],
}

# Headings whose number of codes matters for the units of measure laid on them.
HEADING_SIZES = {
    "0407": 8, "2003": 5, "0401": 14, "2009": 30, "2202": 12, "2203": 10, "2204": 56,
    "2205": 6, "2206": 10, "2207": 9, "2208": 50, "2402": 8, "3102": 12, "3103": 5,
    "3104": 5, "3605": 1, "3702": 16, "3706": 3, "4401": 12, "4403": 35, "4406": 6,
    "4407": 45, "4408": 20, "4412": 35, "4701": 1, "4702": 1, "4703": 6, "4704": 4,
    "4705": 1, "4706": 4, "4707": 5, "6115": 22, "6116": 9, "6216": 5, "6401": 5,
    "6402": 15, "6403": 30, "6404": 12, "6405": 6, "6406": 8, "7101": 4, "7103": 6,
    "7104": 6, "7105": 3, "7106": 6, "7107": 2, "7108": 8, "7109": 2, "7110": 10,
    "7111": 2, "7112": 6, "8506": 7,
    # woven fabrics and flat glass, measured by area
    "4814": 8, "5111": 8, "5112": 8, "5113": 3, "5208": 30, "5209": 22, "5210": 15,
    "5211": 15, "5212": 10, "5309": 6, "5310": 3, "5311": 4, "5407": 35, "5408": 12,
    "5512": 8, "5513": 10, "5514": 12, "5515": 14, "5516": 16, "5801": 12, "5802": 8,
    "5804": 8, "5806": 6, "5903": 8, "5907": 5,
}


def heading_numbers(chapter):
    count, _ = CHAPTERS[chapter]
    gaps = HEADING_GAPS.get(chapter, set())
    numbers = [n for n in range(1, count + len(gaps) + 1) if n not in gaps]
    return ["%02d%02d" % (chapter, n) for n in numbers]


def apportion(total, weights, minimum=1):
    """Splits total into len(weights) whole parts of at least minimum, by largest remainder."""
    spare = total - minimum * len(weights)
    assert spare >= 0, (total, len(weights))
    whole = sum(weights)
    shares = [spare * w / whole for w in weights]
    parts = [int(s) for s in shares]
    order = sorted(range(len(weights)), key=lambda i: (parts[i] - shares[i], i))
    for i in order[:spare - sum(parts)]:
        parts[i] += 1
    return [p + minimum for p in parts]


def chapter_sizes():
    """Codes per chapter: the fixed and sized headings exactly, the rest by relative size."""
    chapters = sorted(CHAPTERS)
    pinned = {c: 0 for c in chapters}
    for heading, suffixes in FIXED_HEADINGS.items():
        pinned[int(heading[:2])] += len(suffixes)
    for heading, size in HEADING_SIZES.items():
        pinned[int(heading[:2])] += size
    free_headings = {c: len(heading_numbers(c)) - sum(
        1 for h in list(FIXED_HEADINGS) + list(HEADING_SIZES) if int(h[:2]) == c)
        for c in chapters}
    spare = TOTAL_CODES - sum(pinned.values()) - sum(free_headings.values())
    weights = [max(CHAPTERS[c][1] - pinned[c], 1) if free_headings[c] else 0 for c in chapters]
    extra = apportion(spare, weights, minimum=0)
    return {c: pinned[c] + free_headings[c] + e for c, e in zip(chapters, extra)}


def two_digit_steps(count, rng):
    """count ascending two-digit suffixes as a nomenclature numbers them: 10, 20 ... 90,
    and beyond nine a second level (11, 12, 19, 20, 31, 39 ...)."""
    if count == 1:
        return ["00"]
    if count <= 9:
        if count <= 5 and rng.chance(0.5):
            firsts = [10, 30, 50, 70][:count - 1]
        else:
            firsts = [10 * i for i in range(1, count)]
        return ["%02d" % n for n in firsts + [90]]
    groups = apportion(count, [0.5 + rng.uniform() for _ in range(9)])
    steps = []
    for first, size in enumerate(groups, start=1):
        if size == 1:
            steps.append(first * 10)
        else:
            steps += [first * 10 + i for i in range(1, size)] + [first * 10 + 9]
    return ["%02d" % n for n in steps]


def split_level(count, rng, share_low, share_high, cap):
    """Divides count codes among a number of branches that grows with count."""
    branches = max(1, min(cap, count, round(count * rng.uniform(share_low, share_high))))
    return apportion(count, [0.3 + rng.uniform() for _ in range(branches)])


def heading_suffixes(size, rng):
    """The six digits after the heading for size codes, ascending."""
    suffixes = []
    subheadings = split_level(size, rng, 0.35, 0.7, 60)
    for sub, sub_size in zip(two_digit_steps(len(subheadings), rng), subheadings):
        nationals = split_level(sub_size, rng, 0.55, 0.9, 60)
        for nat, nat_size in zip(two_digit_steps(len(nationals), rng), nationals):
            for last in two_digit_steps(nat_size, rng):
                suffixes.append(sub + nat + last)
    return suffixes


def build_codes(seed):
    """All codes of the list in ascending order, each as (code, heading)."""
    rng = Rng(seed)
    codes = []
    for chapter, size in chapter_sizes().items():
        headings = heading_numbers(chapter)
        free = [h for h in headings if h not in FIXED_HEADINGS and h not in HEADING_SIZES]
        pinned = sum(len(FIXED_HEADINGS.get(h, [])) + HEADING_SIZES.get(h, 0) for h in headings)
        free_sizes = apportion(size - pinned, [0.15 + rng.uniform() ** 2 * 3 for _ in free]) \
            if free else []
        sizes = dict(zip(free, free_sizes))
        for heading in headings:
            suffixes = FIXED_HEADINGS.get(heading) or heading_suffixes(
                HEADING_SIZES.get(heading, sizes.get(heading, 0)), rng)
            codes += [(heading + s, heading) for s in suffixes]
    assert len(codes) == TOTAL_CODES
    return codes
