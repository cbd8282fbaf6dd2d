"""Which rates are likely for which kinds of goods.

Farm produce and food carry the high protective rates (20 to 75); raw materials,
chemicals, metals and machinery are mostly free or low, with the fractional rates taken
over from the EU's chemical and metal chapters; textiles, clothing and consumer goods sit
in between. A weight of zero (or absence) means the rate never occurs in that group.
"""

GROUPS = {
    "farm_animals": [1, 3, 5, 6, 9, 12, 13, 14, 18, 23],
    "food": [2, 4, 7, 8, 10, 11, 15, 16, 17, 19, 20, 21, 22, 24],
    "minerals_chemicals": list(range(25, 39)),
    "plastics_wood_paper": list(range(39, 50)),
    "textiles": list(range(50, 64)),
    "consumer": [64, 65, 66, 67, 68, 69, 70, 71, 94, 95, 96],
    "metals": [72, 73, 74, 75, 76, 78, 79, 80, 81, 82, 83],
    "machinery_vehicles": [84, 85, 86, 87, 88, 89, 90, 91, 92],
    "arms": [93],
}

GROUP_OF_CHAPTER = {"%02d" % c: g for g, chapters in GROUPS.items() for c in chapters}

# Weights of the rates that are not whole numbers above 10 (those follow below).
LOW_RATE_WEIGHTS = {
    "farm_animals": {"0": 4, "5": 2, "10": 2, "15": 1.5, "1": 0.5, "2": 0.5, "3": 1,
                     "4": 0.5, "6": 0.5, "7": 0.5, "8": 0.5, "9": 0.5, "2.5": 0.3,
                     "12.5": 0.3},
    "food": {"0": 0.4, "5": 1, "10": 2, "15": 3, "6": 0.2, "8": 0.3, "9": 0.3,
             "12.5": 1, "17.5": 1},
    "minerals_chemicals": {"0": 4, "5": 2, "10": 1, "15": 0.3, "1": 1, "2": 1, "3": 1,
                           "4": 1, "6": 1, "7": 0.5, "8": 0.5, "9": 0.3, "2.1": 1,
                           "2.5": 1, "3.7": 1.5, "5.5": 1.5, "6.5": 2},
    "plastics_wood_paper": {"0": 2, "5": 2, "10": 2, "15": 1, "3": 0.5, "4": 0.5,
                            "6": 0.5, "7": 0.5, "8": 0.5, "6.5": 1, "5.5": 0.5},
    "textiles": {"0": 1, "5": 1.5, "10": 2, "15": 3, "4": 0.3, "7": 0.5, "8": 0.5,
                 "9": 0.3, "12.5": 1, "17.5": 0.5},
    "consumer": {"0": 1, "5": 2, "10": 2, "15": 2, "3": 0.3, "7": 0.5, "8": 0.3,
                 "3.7": 0.3, "12.5": 0.3},
    "metals": {"0": 4, "5": 2, "10": 1, "15": 0.3, "1": 0.5, "2": 0.5, "3": 0.5,
               "4": 0.5, "6": 0.3, "7": 0.3, "2.5": 1, "3.7": 1, "2.1": 0.5,
               "5.5": 0.3},
    "machinery_vehicles": {"0": 4, "5": 2, "10": 1, "15": 0.5, "1": 0.3, "2": 0.5,
                           "3": 0.5, "4": 0.3, "7": 0.3, "2.1": 0.5, "2.5": 0.5,
                           "3.7": 0.5},
    "arms": {"10": 1, "15": 2, "20": 2, "25": 1, "30": 1},
}

# How much each group leans to the rates above 10 (other than 15): food most of all.
HIGH_RATE_LEANING = {
    "farm_animals": (0.3, 30), "food": (3.0, 75), "minerals_chemicals": (0.02, 20),
    "plastics_wood_paper": (0.1, 20), "textiles": (0.4, 25), "consumer": (0.3, 30),
    "metals": (0.02, 20), "machinery_vehicles": (0.05, 25), "arms": (0.0, 0),
}


def group_preferences(group, rates):
    """rate -> weight for the group, for each rate in rates that can occur there."""
    weights = dict(LOW_RATE_WEIGHTS[group])
    leaning, ceiling = HIGH_RATE_LEANING[group]
    for rate in rates:
        if "." not in rate and 10 < int(rate) != 15 and int(rate) <= ceiling:
            weights[rate] = leaning
    return {r: float(w) for r, w in weights.items() if r in rates and w > 0}
