# shellcheck shell=bash
# Sourced by the ODBC tests: a PostgreSQL 15 server of the test's own, in a fresh cluster under a
# temporary folder, listening on a free port of 127.0.0.1 only (its socket in that folder), with a
# test user who logs in with a password (SCRAM). pg_start starts it and arranges that it is stopped
# and removed when the shell exits, also when a test fails. Then:
#   PG_PORT PG_USER PG_PASSWORD PG_DATABASE   where and as whom to connect
#   PG_DRIVER      the 32-bit psqlODBC Unicode driver, named by path: no ODBC configuration is changed
#   PG_CONNECTION  a DSN-less connection string for it
#   pg_psql ARGS   Debian's psql as the test user, over TCP with the password
#   pg_stop_server stops the server (mid-session tests); pg_start_server starts it again
PG_BIN=${KOV_PG_BIN:-/usr/lib/postgresql/15/bin}
PG_DRIVER=${KOV_PG_DRIVER:-/usr/lib/i386-linux-gnu/odbc/psqlodbcw.so}
PG_USER=kovtester
PG_PASSWORD='S3cr;et}pw'
PG_DATABASE=kovtest
PG_ROOT=""
PG_PORT=""

pg_fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Runs a command as the postgres user (the server refuses to run as root).
pg_as_postgres() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

pg_free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

# Starts the server on PG_PORT; false when it did not start.
pg_ctl_start() {
    pg_as_postgres "$PG_BIN/pg_ctl" -D "$PG_ROOT/data" -l "$PG_ROOT/server.log" -w -t 30 \
        -o "-p $PG_PORT -k $PG_ROOT/socket -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null
}

pg_start_server() {
    pg_ctl_start || { cat "$PG_ROOT/server.log" >&2; pg_fail "the PostgreSQL server did not start"; }
}

pg_stop_server() {
    pg_as_postgres "$PG_BIN/pg_ctl" -D "$PG_ROOT/data" -m fast -w -t 30 stop >/dev/null 2>&1 || true
}

pg_cleanup() {
    if [ -n "$PG_ROOT" ] && [ -d "$PG_ROOT" ]; then
        [ -f "$PG_ROOT/data/postmaster.pid" ] && pg_stop_server
        rm -rf "$PG_ROOT"
    fi
}

pg_start() {
    [ -x "$PG_BIN/initdb" ] || pg_fail "no PostgreSQL 15 in $PG_BIN (bash scripts/setup.sh installs it)"
    [ -f "$PG_DRIVER" ] || pg_fail "no 32-bit psqlODBC driver at $PG_DRIVER (bash scripts/setup.sh installs it)"
    PG_ROOT=$(mktemp -d /tmp/kov-pg.XXXXXX)
    trap pg_cleanup EXIT
    mkdir -p "$PG_ROOT/socket"
    echo "$PG_PASSWORD" >"$PG_ROOT/pwfile"
    [ "$(id -u)" -eq 0 ] && chown -R postgres: "$PG_ROOT"
    chmod 700 "$PG_ROOT"
    pg_as_postgres "$PG_BIN/initdb" -D "$PG_ROOT/data" -U "$PG_USER" --pwfile="$PG_ROOT/pwfile" \
        -E UTF8 --locale=C.UTF-8 --auth=scram-sha-256 >"$PG_ROOT/initdb.log" 2>&1 ||
        { cat "$PG_ROOT/initdb.log" >&2; pg_fail "initdb failed"; }
    # A port that another test may take between the check and the start: tried a few times.
    local tries
    for tries in 1 2 3; do
        PG_PORT=$(pg_free_port)
        pg_ctl_start && break
        [ "$tries" -eq 3 ] && { cat "$PG_ROOT/server.log" >&2; pg_fail "the PostgreSQL server did not start"; }
    done
    pg_psql -d postgres -c "CREATE DATABASE $PG_DATABASE" >/dev/null
    PG_CONNECTION="DRIVER=$PG_DRIVER;SERVER=127.0.0.1;PORT=$PG_PORT;DATABASE=$PG_DATABASE;UID=$PG_USER;PWD={${PG_PASSWORD//\}/\}\}}}"
    echo "# PostgreSQL $("$PG_BIN/postgres" --version | awk '{print $3}') on 127.0.0.1:$PG_PORT in $PG_ROOT"
}

# psql as the test user over TCP; -X -A -t -q: no startup file, values alone.
pg_psql() {
    PGPASSWORD=$PG_PASSWORD psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$PG_PORT" -U "$PG_USER" -d "$PG_DATABASE" "$@"
}
