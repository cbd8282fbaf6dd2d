#!/usr/bin/env python3
"""Writes the sample databases of the demo and the benchmark as one SQL script
in Windows-1251:

    make_sample.py OUT.sql [--list tarifa2020.sql] [--write-list LIST.sql]

`baza` and `baza1` hold 2019 tariff tables built around the 2020 list that
tariffupdate loads; `gbaza` holds the tables that alter redefines; `arhiva` is
an empty database that neither program may touch. The same input always gives
the same bytes. Load it with
    mariadb --no-defaults --default-character-set=binary < OUT.sql
"""
import argparse
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from gbaza import gbaza_sql  # noqa: E402
from sql_text import fresh_database, inserts  # noqa: E402
from tariff_list import read_list, synthetic_list, write_list  # noqa: E402
from tarifi_rows import FIRST_YEAR, LAST_YEAR, primary_rows, secondary_rows  # noqa: E402

SEED = 2020
PROGRAM_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tariffupdate")
# Where the program's list lives; the first that exists is used.
PROGRAM_LISTS = [os.path.normpath(os.path.join(PROGRAM_DIR, name))
                 for name in ("tarifa2020.sql", "resource/tarifa2020.sql")]
YEARS = [f"y{y}" for y in range(FIRST_YEAR, LAST_YEAR + 1)]

TARIFI = """CREATE TABLE `tarifi` (
  `id` int(11) NOT NULL AUTO_INCREMENT,
  `tarifa` varchar(10) DEFAULT NULL,
  `tar1` char(4) DEFAULT NULL,
  `tar2` char(2) DEFAULT NULL,
  `tar3` char(2) DEFAULT NULL,
  `tar4` char(2) DEFAULT NULL,
  `opis` varchar(255) DEFAULT NULL,
  `stapka` decimal(5,2) DEFAULT NULL,
  `em` varchar(3) DEFAULT NULL,
  `ddv` tinyint(4) DEFAULT NULL,
{years},
  `vaziod` date DEFAULT NULL,
  `vazido` date DEFAULT NULL,
  PRIMARY KEY (`id`),
  KEY `tarifa` (`tarifa`)
) ENGINE=MyISAM DEFAULT CHARSET=cp1251;
""".format(years=",\n".join(f"  `{y}` int(1) DEFAULT 0" for y in YEARS))

COLUMNS = ["tarifa", "tar1", "tar2", "tar3", "tar4", "opis", "stapka", "em", "ddv",
           *YEARS, "vaziod", "vazido"]


def tarifi_sql(database, rows):
    values = [(r.tarifa, r.tarifa[:4], r.tarifa[4:6], r.tarifa[6:8], r.tarifa[8:],
               r.opis, r.stapka, r.em, r.ddv, *r.years, r.vaziod, r.vazido) for r in rows]
    # Rate given as text keeps its decimal form ("12.5") exactly.
    return fresh_database(database) + TARIFI + inserts("tarifi", COLUMNS, values)


def load_list(path):
    """The list named, else the program's own, else (while the program's list
    is not written yet) a made-up one of the same shape."""
    if path:
        return read_list(path)
    for candidate in PROGRAM_LISTS:
        if os.path.exists(candidate):
            return read_list(candidate)
    print(f"make_sample: {' or '.join(PROGRAM_LISTS)} not found; using a made-up 2020 list",
          file=sys.stderr)
    return synthetic_list(random.Random(SEED))


def sample_sql(listed):
    rng = random.Random(SEED)
    primary = primary_rows(listed, rng)
    secondary = secondary_rows(primary, listed, rng)
    return ("-- Sample databases of the customs application before the 2020 update.\n"
            "SET NAMES binary;\n"
            + tarifi_sql("baza", primary) + tarifi_sql("baza1", secondary)
            + gbaza_sql(rng)
            + fresh_database("arhiva"))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out", help="SQL script to write (Windows-1251)")
    parser.add_argument("--list", help="the 2020 list file (default: the program's own)")
    parser.add_argument("--write-list", help="also write the list used, in the list format")
    args = parser.parse_args()
    try:
        listed = load_list(args.list)
    except (OSError, ValueError) as error:
        sys.exit(f"make_sample: {error}")
    with open(args.out, "wb") as f:
        f.write(sample_sql(listed).encode("cp1251"))
    if args.write_list:
        write_list(listed, args.write_list)


if __name__ == "__main__":
    main()
