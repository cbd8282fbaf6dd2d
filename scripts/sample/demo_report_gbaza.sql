-- Every column of gbaza whose definition changed, old and new.
SELECT concat(a.table_name, '.', a.column_name) AS `gbaza column`,
       concat_ws(' ', b.column_type, b.character_set_name,
                 IF(b.is_nullable = 'YES', 'NULL', 'NOT NULL'),
                 concat('DEFAULT ', coalesce(b.column_default, '(none)'))) AS `before`,
       concat_ws(' ', a.column_type, a.character_set_name,
                 IF(a.is_nullable = 'YES', 'NULL', 'NOT NULL'),
                 concat('DEFAULT ', coalesce(a.column_default, '(none)'))) AS `after`
  FROM information_schema.columns a
  JOIN demo_snapshot.columns b
    ON b.table_schema = a.table_schema AND b.table_name = a.table_name
   AND b.column_name = a.column_name
  WHERE a.table_schema = 'gbaza'
    AND NOT (a.column_type <=> b.column_type AND a.character_set_name <=> b.character_set_name
             AND a.is_nullable <=> b.is_nullable AND a.column_default <=> b.column_default)
  ORDER BY a.table_name, a.ordinal_position;
