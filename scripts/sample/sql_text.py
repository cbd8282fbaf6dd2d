"""Small helpers that write SQL text for the sample script."""

BATCH_ROWS = 500  # rows per INSERT: short statements, quick to load


def literal(value):
    """An SQL literal: None as NULL, numbers as they are, text quoted."""
    if value is None:
        return "NULL"
    if isinstance(value, (int, float)):
        return str(value)
    return "'" + str(value).replace("\\", "\\\\").replace("'", "\\'") + "'"


def inserts(table, columns, rows):
    """Multi-row INSERT statements for rows given as tuples of Python values."""
    head = f"INSERT INTO `{table}` ({', '.join(f'`{c}`' for c in columns)}) VALUES\n"
    statements = []
    for start in range(0, len(rows), BATCH_ROWS):
        batch = rows[start:start + BATCH_ROWS]
        values = ",\n".join("(" + ",".join(literal(v) for v in row) + ")" for row in batch)
        statements.append(head + values + ";\n")
    return "".join(statements)


def fresh_database(name):
    """Drops and creates a database with the application's Windows-1251 default."""
    return (f"DROP DATABASE IF EXISTS `{name}`;\n"
            f"CREATE DATABASE `{name}` DEFAULT CHARACTER SET cp1251;\n"
            f"USE `{name}`;\n")
