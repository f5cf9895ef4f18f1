#!/usr/bin/env bash
# The console with the SQLite engine on a full disk (a small tmpfs that the test mounts in its own
# folder, reached through Wine's drive Z:), closed with changes unsaved and the question answered
# Yes, or with AutoSave: the save fails, SQLite rolls the changes back, and before the window goes a
# box owned by the main window says what was lost and why. Debian's sqlite3 then reads the saved row
# alone.
#   sql_full_disk.sh   (KOV_E2E_ENGINE names the SQLite engine; exit code 77 when no tmpfs can be
#                      mounted here)
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

command -v sqlite3 >/dev/null || e2e_fail "Debian's sqlite3 is not installed (bash scripts/setup.sh)"
e2e_setup
full=$E2E_TMP/full
mkdir "$full"
if ! mount -t tmpfs -o size=1m,mode=0777 kov-full "$full" 2>"$E2E_TMP/mount.err"; then
    echo "SKIP: cannot mount a tmpfs here: $(cat "$E2E_TMP/mount.err")"
    exit 77
fi
e2e_on_exit() {
    umount "$full" 2>/dev/null || umount -l "$full" 2>/dev/null || true
}
nl='\x0D\x0A'
db=$full/kov.db
shown=$(e2e_winpath "$db")
shown_escaped=${shown//\\/\\\\}

# Makes the database with one saved row and fills the disk but for what the journal of a save needs,
# not the rows it writes; starts the console on it and inserts rows that stay unsaved.
start_on_full_disk() {
    rm -f "$db" "$full/filler"
    sqlite3 "$db" "CREATE TABLE t(a, b); INSERT INTO t VALUES ('saved', 1);"
    local free_kib
    free_kib=$(df --output=avail -k "$full" | tail -1)
    dd if=/dev/zero of="$full/filler" bs=1k count=$((free_kib - 48)) status=none 2>/dev/null || true
    e2e_start "$shown"
    e2e_wait_window
    e2e_focus_window
    e2e_run "INSERT INTO t SELECT 'unsaved', randomblob(4000) FROM generate_series(1, 100);"
    e2e_pane_has output "100 rows changed.${nl}" || e2e_fail "the rows were not inserted: $(e2e_pane output)"
}

# The box that says the save failed and what was lost, owned by the still visible main window; the
# pane says the same before it; OK ends the console, and sqlite3 reads the saved row alone.
expect_lost_in_a_box() {
    local box out
    box=$(drv box "$E2E_WAIT") || e2e_fail "no box after the failed save"
    e2e_expect_eq "the box after the failed save" "$(grep -E '^(caption|text|icon|owner|owner_visible|buttons)=' <<<"$box")" "caption=KovAPI
text=The changes to $shown_escaped could not be saved: database or disk is full.\x0A\x0ASQLite rolled back the unsaved changes: 1 statement's changes are lost.
icon=1
owner=MainWnd
owner_visible=1
buttons=OK"
    out=$(e2e_pane output)
    [[ $out == *"Error: database or disk is full${nl}"* ]] || e2e_fail "the pane does not say why: $out"
    [[ $out == *"SQLite rolled back the unsaved changes: 1 statement's changes discarded.${nl}"* ]] ||
        e2e_fail "the pane does not say what was lost: $out"
    drv box "$E2E_WAIT" press ok >/dev/null || e2e_fail "cannot press OK"
    e2e_expect_exit 0
    rm -f "$full/filler"
    e2e_expect_eq "the file after the failed save, as sqlite3 reads it" \
        "$(sqlite3 "$db" 'PRAGMA integrity_check; SELECT group_concat(a) FROM t;')" "ok
saved"
}

# The question at close answered Yes.
start_on_full_disk
e2e_key alt+f
e2e_key x
drv box "$E2E_WAIT" press yes >/dev/null || e2e_fail "no question at close"
expect_lost_in_a_box
e2e_log "Yes at close on a full disk: what was lost is said in a box before the window goes"

# AutoSave: the console's SAVE fails the same way before it stops the engine, which has nothing left
# to ask about; the box says it all the same.
e2e_ini '[KovAPI]' 'AutoSave=1'
start_on_full_disk
e2e_key alt+f
e2e_key x
expect_lost_in_a_box
e2e_log "AutoSave on a full disk: the same box"
