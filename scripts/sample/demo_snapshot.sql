-- Keeps what the report compares against: the column definitions of the
-- application's databases and the 2019 values of every tariff row.
DROP DATABASE IF EXISTS demo_snapshot;
CREATE DATABASE demo_snapshot;
CREATE TABLE demo_snapshot.columns AS
  SELECT table_schema, table_name, column_name, ordinal_position, column_type,
         character_set_name, is_nullable, column_default
  FROM information_schema.columns
  WHERE table_schema IN ('baza', 'baza1', 'gbaza');
CREATE TABLE demo_snapshot.baza_tarifi (PRIMARY KEY (id)) AS
  SELECT id, tarifa, stapka, em, ddv, y2019, vaziod, vazido FROM baza.tarifi;
CREATE TABLE demo_snapshot.baza1_tarifi (PRIMARY KEY (id)) AS
  SELECT id, tarifa, stapka, em, ddv, y2019, vaziod, vazido FROM baza1.tarifi;
