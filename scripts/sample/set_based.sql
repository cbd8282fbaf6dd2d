-- The 2020 tariff update of the current database written as a few set-based
-- statements, for the benchmark: the same final state as the program's
-- row-by-row merge. The list (one INSERT without a semicolon) goes where the
-- marker line is.
CREATE TABLE `tarifa2020` (
  `tarifa` varchar(10) default NULL,
  `em` varchar(3) default NULL,
  `cs` decimal(5,2) NOT NULL default '0.00',
  `ddv` tinyint(2) unsigned default '18'
) ENGINE=MyISAM DEFAULT CHARSET=cp1251;
-- @LIST@
;
ALTER TABLE `tarifi`
  ADD COLUMN `y2020` int(1) NOT NULL default '0',
  ADD COLUMN `cs2019` decimal(5,2) NOT NULL default '0.00',
  ADD COLUMN `em2019` char(3) NOT NULL default '';
UPDATE tarifi SET cs2019 = IFNULL(stapka, 0), em2019 = IFNULL(em, '') WHERE y2019 = 1;
UPDATE tarifi t JOIN tarifa2020 s ON s.tarifa = t.tarifa
  SET t.stapka = s.cs, t.em = s.em, t.ddv = s.ddv, t.y2020 = 1, t.vazido = '2020-12-31';
-- New codes go in in list order, as the program inserts them, so they get the same ids.
INSERT INTO tarifi (tar1, tar2, tar3, tar4, opis, stapka, em, tarifa, ddv,
                    y2006, y2007, y2008, y2009, y2010, y2011, y2012, y2013, y2014,
                    y2015, y2016, y2017, y2018, y2019, y2020, vaziod, vazido)
  SELECT substr(s.tarifa, 1, 4), substr(s.tarifa, 5, 2), substr(s.tarifa, 7, 2),
         substr(s.tarifa, 9, 2), convert(_utf8mb4 'тарифа 2020' USING cp1251), s.cs, s.em,
         s.tarifa, s.ddv, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, '2020-01-01', '2020-12-31'
  FROM tarifa2020 s
  WHERE NOT EXISTS (SELECT 1 FROM tarifi t WHERE t.tarifa = s.tarifa)
  ORDER BY s.tarifa;
drop table if exists tarifa2020;
