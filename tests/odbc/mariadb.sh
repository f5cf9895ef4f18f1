# shellcheck shell=bash
# Sourced by the ODBC tests: a MariaDB server of the test's own, with a fresh data folder under a
# temporary folder, listening on a free port of 127.0.0.1 only (its socket in that folder), with a
# database and a test user who logs in from 127.0.0.1 with a password. my_start starts it and
# arranges that it is stopped and removed when the shell exits, also when a test fails. Then:
#   MY_PORT MY_USER MY_PASSWORD MY_DATABASE   where and as whom to connect
#   MY_DRIVER      the 32-bit MariaDB Connector/ODBC driver, named by path: no ODBC configuration is
#                  changed
#   MY_CONNECTION  a DSN-less connection string for it
#   my_client ARGS Debian's mariadb client as the test user, over TCP with the password
#   my_root ARGS   the same client as the server's root, over the socket
#   my_stop_server stops the server (mid-session tests); my_start_server starts it again
MY_DRIVER=${KOV_MY_DRIVER:-/usr/lib/i386-linux-gnu/odbc/libmaodbc.so}
MY_USER=kovtester
MY_PASSWORD='S3cr;et}pw'
MY_DATABASE=kovtest
MY_ROOT=""
MY_PORT=""
MY_PID=""

my_fail() {
    echo "FAIL: $*" >&2
    exit 1
}

my_free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

# Starts the server on MY_PORT and waits until it answers; false when it did not start. Files of its
# own only: no option file is read (--no-defaults).
my_server_start() {
    : >"$MY_ROOT/server.log"
    mariadbd --no-defaults --user=mysql --datadir="$MY_ROOT/data" --tmpdir="$MY_ROOT/tmp" --socket="$MY_ROOT/sock" \
        --port="$MY_PORT" --bind-address=127.0.0.1 --pid-file="$MY_ROOT/server.pid" \
        --log-error="$MY_ROOT/server.log" --general-log=1 --general-log-file="$MY_ROOT/statements.log" \
        --innodb-buffer-pool-size=32M --innodb-log-file-size=16M --skip-name-resolve \
        </dev/null >/dev/null 2>&1 &
    MY_PID=$!
    local i
    for i in $(seq 300); do
        if mariadb-admin --no-defaults -S "$MY_ROOT/sock" -u root ping >/dev/null 2>&1; then
            return 0
        fi
        kill -0 "$MY_PID" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

my_start_server() {
    my_server_start || { cat "$MY_ROOT/server.log" >&2; my_fail "the MariaDB server did not start"; }
}

my_stop_server() {
    if [ -n "$MY_PID" ] && kill -0 "$MY_PID" 2>/dev/null; then
        kill "$MY_PID" 2>/dev/null || true
        local i
        for i in $(seq 300); do
            kill -0 "$MY_PID" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$MY_PID" 2>/dev/null || true
        wait "$MY_PID" 2>/dev/null || true
    fi
    MY_PID=""
}

my_cleanup() {
    if [ -n "$MY_ROOT" ] && [ -d "$MY_ROOT" ]; then
        my_stop_server
        rm -rf "$MY_ROOT"
    fi
}

my_start() {
    command -v mariadbd >/dev/null || [ -x /usr/sbin/mariadbd ] ||
        my_fail "no MariaDB server (bash scripts/setup.sh installs it)"
    PATH=$PATH:/usr/sbin
    [ -f "$MY_DRIVER" ] || my_fail "no 32-bit MariaDB ODBC driver at $MY_DRIVER (bash scripts/setup.sh installs it)"
    MY_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/kov-my.XXXXXX")
    trap my_cleanup EXIT
    # Temporary tables in a folder of the server's own: two servers made at once in the same /tmp
    # have been seen to remove each other's (mariadb-install-db failing with "Unknown table").
    mkdir -p "$MY_ROOT/data" "$MY_ROOT/tmp"
    [ "$(id -u)" -eq 0 ] && chown -R mysql: "$MY_ROOT"
    chmod 700 "$MY_ROOT"
    # root logs in over the socket without a password: the socket is in this private folder and the
    # port takes only the test user.
    mariadb-install-db --no-defaults --user=mysql --datadir="$MY_ROOT/data" --tmpdir="$MY_ROOT/tmp" \
        --auth-root-authentication-method=normal --skip-test-db >"$MY_ROOT/install.log" 2>&1 ||
        { cat "$MY_ROOT/install.log" >&2; my_fail "mariadb-install-db failed"; }
    # A port that another test may take between the check and the start: tried a few times.
    local tries
    for tries in 1 2 3; do
        MY_PORT=$(my_free_port)
        my_server_start && break
        my_stop_server
        [ "$tries" -eq 3 ] && { cat "$MY_ROOT/server.log" >&2; my_fail "the MariaDB server did not start"; }
    done
    local quoted=${MY_PASSWORD//\'/\'\'}
    my_root -e "CREATE DATABASE $MY_DATABASE CHARACTER SET utf8mb4;
        CREATE USER '$MY_USER'@'127.0.0.1' IDENTIFIED BY '$quoted';
        GRANT ALL ON $MY_DATABASE.* TO '$MY_USER'@'127.0.0.1';" ||
        my_fail "the test database and user were not made"
    MY_CONNECTION="DRIVER=$MY_DRIVER;SERVER=127.0.0.1;PORT=$MY_PORT;DATABASE=$MY_DATABASE;UID=$MY_USER;PWD={${MY_PASSWORD//\}/\}\}}}"
    echo "# MariaDB $(mariadbd --version | awk '{print $3}') on 127.0.0.1:$MY_PORT in $MY_ROOT"
}

# The mariadb client as the test user over TCP; values alone, tab-separated, no option file.
my_client() {
    MYSQL_PWD=$MY_PASSWORD mariadb --no-defaults -h 127.0.0.1 -P "$MY_PORT" -u "$MY_USER" \
        --batch --skip-column-names "$MY_DATABASE" "$@"
}

my_root() {
    mariadb --no-defaults -S "$MY_ROOT/sock" -u root --batch --skip-column-names "$@"
}
