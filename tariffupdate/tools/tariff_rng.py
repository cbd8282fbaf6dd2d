"""A small deterministic generator, so that the list comes out the same on every Python.

Only random.random() is promised to repeat across Python versions for a given seed;
everything else here is derived from it by hand.
"""

import random


class Rng:
    def __init__(self, seed):
        self._random = random.Random(seed)

    def uniform(self, low=0.0, high=1.0):
        return low + (high - low) * self._random.random()

    def below(self, n):
        return min(int(self._random.random() * n), n - 1)

    def chance(self, p):
        return self._random.random() < p

    def weighted(self, items, weights):
        """One of items, each with probability proportional to its weight (all > 0)."""
        point = self.uniform(0, sum(weights))
        for item, weight in zip(items, weights):
            point -= weight
            if point < 0:
                return item
        return items[-1]
