-- What the tariff update did to @DB@.tarifi, compared row by row (by id) with
-- the snapshot taken before. Rows added by the update have ids the snapshot lacks.
SELECT 'rows before' AS `@DB@.tarifi`, count(*) AS `count`
  FROM demo_snapshot.@DB@_tarifi
UNION ALL SELECT 'rows after', count(*) FROM @DB@.tarifi
UNION ALL SELECT 'codes updated', count(DISTINCT t.tarifa)
  FROM @DB@.tarifi t JOIN demo_snapshot.@DB@_tarifi s USING (id) WHERE t.y2020 = 1
UNION ALL SELECT '  rows updated', count(*)
  FROM @DB@.tarifi t JOIN demo_snapshot.@DB@_tarifi s USING (id) WHERE t.y2020 = 1
UNION ALL SELECT '  of them with a new rate', count(*)
  FROM @DB@.tarifi t JOIN demo_snapshot.@DB@_tarifi s USING (id)
  WHERE t.y2020 = 1 AND NOT t.stapka <=> s.stapka
UNION ALL SELECT '  of them with a new unit', count(*)
  FROM @DB@.tarifi t JOIN demo_snapshot.@DB@_tarifi s USING (id)
  WHERE t.y2020 = 1 AND NOT t.em <=> s.em
UNION ALL SELECT '  of them with a new VAT rate', count(*)
  FROM @DB@.tarifi t JOIN demo_snapshot.@DB@_tarifi s USING (id)
  WHERE t.y2020 = 1 AND NOT t.ddv <=> s.ddv
UNION ALL SELECT 'codes added (opis "тарифа 2020")', count(*)
  FROM @DB@.tarifi t LEFT JOIN demo_snapshot.@DB@_tarifi s USING (id)
  WHERE s.id IS NULL AND t.opis = 'тарифа 2020' AND t.y2020 = 1
UNION ALL SELECT 'rows untouched (y2020=0)', count(*) FROM @DB@.tarifi WHERE y2020 = 0
UNION ALL SELECT '  of them changed anyway (must be 0)', count(*)
  FROM @DB@.tarifi t JOIN demo_snapshot.@DB@_tarifi s USING (id)
  WHERE t.y2020 = 0 AND NOT (t.stapka <=> s.stapka AND t.em <=> s.em AND t.ddv <=> s.ddv
                             AND t.vazido <=> s.vazido)
UNION ALL SELECT '2019 rate/unit kept in cs2019/em2019', count(*)
  FROM @DB@.tarifi t JOIN demo_snapshot.@DB@_tarifi s USING (id)
  WHERE t.cs2019 = s.stapka AND t.em2019 = s.em AND s.y2019 = 1
UNION ALL SELECT concat('column added: ', c.column_name, ' ', c.column_type,
                        IF(c.is_nullable = 'NO', ' NOT NULL', '')), ''
  FROM information_schema.columns c LEFT JOIN demo_snapshot.columns b
    ON b.table_schema = c.table_schema AND b.table_name = c.table_name
   AND b.column_name = c.column_name
  WHERE c.table_schema = '@DB@' AND c.table_name = 'tarifi' AND b.column_name IS NULL
UNION ALL SELECT 'staging table tarifa2020 left', count(*)
  FROM information_schema.tables WHERE table_schema = '@DB@' AND table_name = 'tarifa2020';
