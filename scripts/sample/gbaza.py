"""The application database `gbaza` as it looks before the column alteration:
users with their approval and guarantee numbers, pro-forma invoices and the
declaration number counters, each with some rows.

No approval or guarantee number is NULL: the application always wrote an empty
string, and the alteration makes both columns NOT NULL.
"""
from sql_text import fresh_database, inserts

KORISNIK = """CREATE TABLE `korisnik` (
  `id` int(11) NOT NULL AUTO_INCREMENT,
  `korisnik` varchar(20) NOT NULL DEFAULT '',
  `ime` varchar(60) DEFAULT NULL,
  `firma` varchar(100) DEFAULT NULL,
  `odobrenie` varchar(20) CHARACTER SET latin1 DEFAULT NULL,
  `brgar` varchar(15) DEFAULT NULL,
  `aktiven` tinyint(1) NOT NULL DEFAULT 1,
  PRIMARY KEY (`id`)
) ENGINE=MyISAM DEFAULT CHARSET=cp1251;
"""
PROFAKTURI = """CREATE TABLE `profakturi` (
  `id` int(11) NOT NULL AUTO_INCREMENT,
  `rbroj` varchar(20) NOT NULL,
  `datum` date DEFAULT NULL,
  `kupuvac` varchar(100) DEFAULT NULL,
  `iznos` decimal(12,2) NOT NULL DEFAULT '0.00',
  `korisnik_id` int(11) DEFAULT NULL,
  PRIMARY KEY (`id`),
  KEY `rbroj` (`rbroj`)
) ENGINE=MyISAM DEFAULT CHARSET=cp1251;
"""
SBROJ = """CREATE TABLE `sbroj` (
  `id` int(11) NOT NULL AUTO_INCREMENT,
  `Sbr` varchar(10) NOT NULL DEFAULT '',
  `godina` smallint(6) NOT NULL,
  `carinarnica` varchar(40) DEFAULT NULL,
  `posleden` int(11) NOT NULL DEFAULT 0,
  PRIMARY KEY (`id`)
) ENGINE=MyISAM DEFAULT CHARSET=cp1251;
"""

USERS = [
    ("marija", "Марија Петровска", "Шпедиција Вардар ДООЕЛ Скопје"),
    ("goran", "Горан Стојановски", "Царинско посредување Охрид ДОО"),
    ("elena", "Елена Николовска", "Транскоп ДООЕЛ Битола"),
    ("dragan", "Драган Трајковски", "Шпедиција Вардар ДООЕЛ Скопје"),
    ("biljana", "Билјана Јовановска", "Македонски шпедитер АД Куманово"),
    ("aleksandar", "Александар Димитриевски", "Транскоп ДООЕЛ Битола"),
    ("vesna", "Весна Ристовска", "Царинско посредување Охрид ДОО"),
    ("nikola", "Никола Ангеловски", "Шпедиција Гевгелија ДООЕЛ"),
    ("ljubica", "Љубица Ѓорѓиевска", "Македонски шпедитер АД Куманово"),
    ("kiril", "Кирил Ѕенговски", "Шпедиција Гевгелија ДООЕЛ"),
]
OFFICES = ["Царинарница Скопје", "Царинарница Битола", "Царинарница Куманово",
           "Царинарница Гевгелија", "Царинарница Штип"]


def _users(rng):
    rows = []
    for number, (login, name, firm) in enumerate(USERS, 1):
        approval = f"MK/ODB/{rng.randint(2008, 2019)}-{rng.randint(1, 9999):04d}"
        guarantee = f"{rng.randint(1, 999):03d}/{rng.randint(2015, 2019)}"
        if number == 3:
            approval, guarantee = "", ""  # a user without customs approval
        if number == 5:
            guarantee = "GAR-MK-2019-001"  # fills the 15 characters the column has
        rows.append((login, name, firm, approval, guarantee, 0 if number == 8 else 1))
    return rows


def _invoices(rng):
    buyers = [firm for _, _, firm in USERS]
    return [(f"PF-{2019 + n // 40}/{n % 40 + 1:04d}", f"{2019 + n // 40}-{n % 12 + 1:02d}-15",
             rng.choice(buyers), round(rng.uniform(1500, 250000), 2), rng.randint(1, len(USERS)))
            for n in range(60)]


def _counters(rng):
    return [(f"{year}{rng.randint(1, 99999):05d}"[:10], year, office, rng.randint(1, 99999))
            for year in range(2015, 2021) for office in OFFICES]


def gbaza_sql(rng):
    return (fresh_database("gbaza") + KORISNIK + PROFAKTURI + SBROJ
            + inserts("korisnik", ["korisnik", "ime", "firma", "odobrenie", "brgar", "aktiven"],
                      _users(rng))
            + inserts("profakturi", ["rbroj", "datum", "kupuvac", "iznos", "korisnik_id"],
                      _invoices(rng))
            + inserts("sbroj", ["Sbr", "godina", "carinarnica", "posleden"], _counters(rng)))
