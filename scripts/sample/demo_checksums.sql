-- A fingerprint of the data and of the column definitions the programs change.
SET SESSION group_concat_max_len = 1000000;
CHECKSUM TABLE baza.tarifi, baza1.tarifi, gbaza.korisnik, gbaza.profakturi, gbaza.sbroj;
SELECT 'column definitions' AS `Table`,
       md5(group_concat(table_schema, table_name, column_name, column_type,
                        ifnull(character_set_name, ''), is_nullable, ifnull(column_default, '')
                        ORDER BY table_schema, table_name, ordinal_position)) AS `Checksum`
  FROM information_schema.columns WHERE table_schema IN ('baza', 'baza1', 'gbaza');
SELECT 'tables' AS `Table`,
       group_concat(table_schema, '.', table_name ORDER BY table_schema, table_name) AS `Checksum`
  FROM information_schema.tables WHERE table_schema IN ('baza', 'baza1', 'gbaza', 'arhiva');
