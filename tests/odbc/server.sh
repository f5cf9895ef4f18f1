# shellcheck shell=bash
# Sourced by the ODBC tests that run over either server: KOV_ODBC_SERVER (set per CTest entry) names
# it, pg (tests/odbc/pg.sh) or mariadb (tests/odbc/mariadb.sh). srv_start starts a server of the
# test's own, stopped when the shell exits. Then:
#   SRV_NAME         pg or mariadb
#   SRV_PRODUCT      the product name that the driver gives (SQL_DBMS_NAME)
#   SRV_DRIVER       the driver's file
#   SRV_PORT         the server's port on 127.0.0.1
#   SRV_PASSWORD     the test user's password
#   SRV_CONNECTION   a DSN-less connection string for the driver, the password in braces
#   srv_query SQL    the server's own client as the test user: the rows, values joined by "|"
#   srv_stop_server  stops the server; srv_start_server starts it again
SRV_NAME=${KOV_ODBC_SERVER:?KOV_ODBC_SERVER is not set (pg or mariadb)}
SRV_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
case $SRV_NAME in
pg)
    # shellcheck source=tests/odbc/pg.sh
    source "$SRV_LIB_DIR/pg.sh"
    SRV_PRODUCT=PostgreSQL
    ;;
mariadb)
    # shellcheck source=tests/odbc/mariadb.sh
    source "$SRV_LIB_DIR/mariadb.sh"
    SRV_PRODUCT=MariaDB
    ;;
*)
    echo "FAIL: KOV_ODBC_SERVER is $SRV_NAME, not pg or mariadb" >&2
    exit 1
    ;;
esac

srv_start() {
    if [ "$SRV_NAME" = pg ]; then
        pg_start
        SRV_DRIVER=$PG_DRIVER
        SRV_PORT=$PG_PORT
        SRV_PASSWORD=$PG_PASSWORD
        SRV_CONNECTION=$PG_CONNECTION
    else
        my_start
        SRV_DRIVER=$MY_DRIVER
        SRV_PORT=$MY_PORT
        SRV_PASSWORD=$MY_PASSWORD
        SRV_CONNECTION=$MY_CONNECTION
    fi
}

srv_query() {
    if [ "$SRV_NAME" = pg ]; then
        pg_psql -At -F '|' -c "$1"
    else
        my_client -e "$1" | tr '\t' '|'
    fi
}

srv_stop_server() {
    if [ "$SRV_NAME" = pg ]; then pg_stop_server; else my_stop_server; fi
}

srv_start_server() {
    if [ "$SRV_NAME" = pg ]; then pg_start_server; else my_start_server; fi
}
