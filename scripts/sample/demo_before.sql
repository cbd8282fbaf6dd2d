-- The state the programs start from.
SELECT 'baza' AS `database`, count(*) AS `rows`, count(DISTINCT tarifa) AS `codes`,
       sum(y2019 = 1) AS `rows in 2019 tariff`,
       count(*) - count(DISTINCT tarifa) AS `extra rows of twin codes`,
       (SELECT count(*) FROM information_schema.columns
        WHERE table_schema = 'baza' AND table_name = 'tarifi' AND column_name = 'y2020') AS `has y2020`
  FROM baza.tarifi
UNION ALL
SELECT 'baza1', count(*), count(DISTINCT tarifa), sum(y2019 = 1),
       count(*) - count(DISTINCT tarifa),
       (SELECT count(*) FROM information_schema.columns
        WHERE table_schema = 'baza1' AND table_name = 'tarifi' AND column_name = 'y2020')
  FROM baza1.tarifi;

SELECT tarifa, opis, stapka, em, ddv, y2019, vaziod, vazido
  FROM baza.tarifi ORDER BY id LIMIT 4;

SELECT concat(table_name, '.', column_name) AS `gbaza column`, column_type,
       character_set_name, is_nullable, column_default
  FROM information_schema.columns
  WHERE table_schema = 'gbaza'
    AND (table_name, column_name) IN (('korisnik', 'odobrenie'), ('korisnik', 'brgar'),
                                      ('profakturi', 'rbroj'), ('sbroj', 'Sbr'))
  ORDER BY table_name, ordinal_position;
