#!/usr/bin/env bash
# scripts/testdb with passwords that shell and SQL text could break on: the lines
# of "testdb env", evaluated, give back the settings file's password exactly, and
# the server it starts takes that password over TCP.
set -euo pipefail

testdb=$1
work=$(mktemp -d)
trap '"$testdb" stop "$work/db" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

passwords=(
    "it's"
    'say "hi"'
    'back\slash'
    'dollar $HOME and `date`'
    'two  spaces '
    "all of ' \" \\ \$ and a space"
)

# The value as an option file writes it: between double quotes, \ and " escaped.
option_value() {
    local v=${1//\\/\\\\}
    printf '"%s"' "${v//\"/\\\"}"
}

settings() {
    printf '[client]\nuser=root\npassword=%s\n' "$(option_value "$1")" >"$work/maintenance.cnf"
}

failures=0
mkdir -p "$work/db"
echo 12345 >"$work/db/port"
for password in "${passwords[@]}"; do
    settings "$password"
    got=$(unset MYSQL_PWD; eval "$(MAINT_SETTINGS=$work/maintenance.cnf "$testdb" env "$work/db")"; printf '%s' "$MYSQL_PWD")
    if [ "$got" != "$password" ]; then
        printf 'env gave [%s] for the password [%s]\n' "$got" "$password" >&2
        failures=$((failures + 1))
    fi
done

# The server started with the last, hardest password lets root in with it.
MAINT_SETTINGS=$work/maintenance.cnf "$testdb" start "$work/db" >/dev/null
eval "$(MAINT_SETTINGS=$work/maintenance.cnf "$testdb" env "$work/db")"
if ! answer=$(mariadb --no-defaults --protocol=tcp -h "$MYSQL_HOST" -P "$MYSQL_TCP_PORT" -uroot -N -e 'SELECT 1' 2>&1); then
    printf 'the server refused the password [%s]: %s\n' "${passwords[-1]}" "$answer" >&2
    failures=$((failures + 1))
fi
exit $((failures > 0))
