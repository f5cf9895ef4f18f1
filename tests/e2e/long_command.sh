#!/usr/bin/env bash
# Long commands through the real console with real keys: the engine's Stop window, painted panes
# while a command runs, Esc and a click on Stop, a stopped write with unsaved changes (asked first),
# Enter and Esc typed during such a write, Stop during a result of millions of rows while the window
# is asked for answers, and input given during a command that leaves no trace.
#   long_command.sh esc SCREENSHOT | click-write | keys-write | large-result | pump-journal
# All but pump-journal need KOV_E2E_ENGINE to name the SQLite engine; pump-journal the scripted one.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

nl='\x0D\x0A'
endless='WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) '

# The Stop window's line NAME=..., as kovdriver prints it.
stop_line() {
    sed -n "s/^$1=//p" <<<"$2"
}

# The side pane's lines after the start line, with the times as "#".
side_after_start() {
    e2e_pane side | sed -E 's/[0-9]+ ms/# ms/g; s/^Opened, [a-z ]+\\x0D\\x0A//'
}

# Empties the input window with keys, once the focus is back there.
clear_input() {
    e2e_wait_for "the focus back in the input window" e2e_is focus input
    e2e_key ctrl+End
    xdotool key --delay 5 --repeat "$1" BackSpace
    e2e_wait_for "the input window to be empty" e2e_pane_is input ''
}

# A query that runs for seconds, with keys typed and Ctrl+R pressed meanwhile; Esc stops it.
case_esc() {
    local shot=$1
    e2e_setup
    e2e_start ':memory:'
    e2e_wait_window
    e2e_focus_window
    local query="${endless}SELECT count(*) FROM n;"
    e2e_type "$query"
    e2e_key ctrl+r
    local stop
    stop=$(drv stop-window 10) || e2e_fail "no Stop window"
    e2e_expect_eq "owner" "$(stop_line owner "$stop")" MainWnd
    e2e_expect_eq "centred on the main window" "$(stop_line centred "$stop")" 1
    e2e_expect_eq "running statement" "$(stop_line statement "$stop")" "$query"
    e2e_expect_eq "cost" "$(stop_line cost "$stop")" 'Stopping ends this statement; nothing is unsaved.'
    [[ $(stop_line progress "$stop") == "Running for "*" s, 0 rows so far." ]] ||
        e2e_fail "progress: $(stop_line progress "$stop")"
    # An impatient user: typed text and a second Ctrl+R while the command runs.
    e2e_type 'xyz'
    e2e_key ctrl+r
    e2e_pane_has output "> $query${nl}" || e2e_fail "the echo is not painted during the command"
    import -window root -strip "$shot"
    e2e_log "screenshot: $shot"
    e2e_key Escape
    drv stop-window 5 gone || e2e_fail "the Stop window stays after Esc"
    e2e_wait_for "the console to take the stop" e2e_pane_has side 'stopped'
    e2e_expect_eq "input window after the stop" "$(e2e_pane input)" "$query"
    local out
    out=$(e2e_pane output)
    [[ $out == *"> $query${nl}Error: interrupted${nl}Stopped: the statement did not finish.${nl}Stopped by the user: no change is unsaved.${nl}" ]] ||
        e2e_fail "output window: $out"
    e2e_expect_eq "side window" "$(side_after_start)" "#1 stopped, 0 ran${nl}0 changed, # ms${nl}saved${nl}"
    # The console takes the next command as usual.
    clear_input "${#query}"
    e2e_run 'SELECT 42 AS answer;'
    e2e_pane_has output "answer${nl}------${nl}    42${nl}(1 row)${nl}" || e2e_fail "the next command did not run"
    e2e_key alt+f
    e2e_key x
    e2e_expect_exit 0
}

# The question before a stop that discards unsaved changes: shown in the Stop window's box, No the
# default.
stop_question="Stop and discard the 2 unsaved statements' changes?\x0A\x0AThe statement that runs writes: stopping it makes the database roll back every change since the last SAVE. Yes stops it and discards them; No lets the command run on."

expect_stop_question() {
    e2e_expect_eq "the question before the stop" "$(grep -E '^(caption|text|buttons)=' <<<"$1")" "caption=KovAPI
text=$stop_question
buttons=&Yes,&No"
}

# After the question's Yes: the Stop window goes, the output says what the stop discarded, the text
# stays for correction, the table is gone, and the console closes as usual.
expect_write_stopped() {
    local out
    drv stop-window 5 gone || e2e_fail "the Stop window stays after the question's Yes"
    e2e_wait_for "the console to take the stop" e2e_pane_has side 'stopped'
    out=$(e2e_pane output)
    [[ $out == *"> $insert${nl}Error: interrupted${nl}Stopped: the statement did not finish and changed nothing.${nl}SQLite rolled back the unsaved changes: 2 statements' changes discarded.${nl}Stopped by the user: no change is unsaved.${nl}" ]] ||
        e2e_fail "output window: $out"
    [[ $(side_after_start) == *"#1 stopped, 0 ran${nl}0 changed, # ms${nl}saved${nl}" ]] || e2e_fail "side window"
    e2e_expect_eq "input window after the stop" "$(e2e_pane input)" "$insert"
    clear_input "${#insert}"
    e2e_run "SELECT count(*) AS n FROM sqlite_schema;"
    e2e_pane_has output "n${nl}-${nl}0${nl}(1 row)${nl}" || e2e_fail "the discarded table is still there"
    e2e_key alt+f
    e2e_key x
    e2e_expect_exit 0
}

# Whether the command still runs: its Stop window is there and the side pane has said nothing of it.
still_running() {
    drv stop-window 1 >/dev/null || e2e_fail "the Stop window went: $1"
    ! e2e_pane_has side 'stopped' || e2e_fail "the command was stopped: $1"
}

# The write without end that the next two cases stop, run once two statements' changes are unsaved.
insert="INSERT INTO t ${endless}SELECT i FROM n;"
start_write_with_unsaved() {
    e2e_setup
    e2e_start ':memory:'
    e2e_wait_window
    e2e_focus_window
    e2e_run 'CREATE TABLE t(x);'
    e2e_run 'INSERT INTO t VALUES (1);'
    e2e_type "$insert"
    e2e_key ctrl+r
}

# A write stopped by a click on Stop while two statements' changes are unsaved: the loss is said
# before (in the Stop window), asked (Yes) and said after (in the output pane).
case_click_write() {
    start_write_with_unsaved
    local stop
    stop=$(drv stop-window 10) || e2e_fail "no Stop window"
    e2e_expect_eq "cost" "$(stop_line cost "$stop")" "Stopping discards the 2 unsaved statements' changes."
    local x y
    read -r x y <<<"$(stop_line button "$stop")"
    xdotool mousemove --sync "$x" "$y" click 1
    local box
    box=$(drv box 10 press yes) || e2e_fail "no question before the stop"
    expect_stop_question "$box"
    expect_write_stopped
}

# Enter and Esc typed while a write runs with two statements' changes unsaved: the Stop window has not
# taken the focus, so the typed line and its Enter go nowhere; Esc in the console asks, and Esc and
# Enter on the question (No, the default) let the command run on; the question's Yes discards them.
case_keys_write() {
    start_write_with_unsaved
    drv stop-window 10 >/dev/null || e2e_fail "no Stop window"
    e2e_expect_eq "the focus once the Stop window is up" "$(drv focus)" input
    e2e_type 'select 1'
    e2e_key Return
    sleep 0.5
    still_running "after Enter typed in the console"
    local box xid
    for answer in Escape Return yes; do
        xdotool windowfocus --sync "$E2E_XID"
        e2e_key Escape
        box=$(drv box 10) || e2e_fail "no question after Esc in the console"
        expect_stop_question "$box"
        if [ "$answer" = yes ]; then
            drv box 5 press yes >/dev/null || e2e_fail "the question's Yes"
            break
        fi
        xid=$(sed -n 's/^xid=//p' <<<"$box")
        xdotool windowfocus --sync "$xid"
        e2e_key "$answer"
        drv gone "$(sed -n 's/^hwnd=//p' <<<"$box")" 5 || e2e_fail "the question stays after $answer"
        sleep 0.5
        still_running "after $answer on the question"
    done
    expect_write_stopped
}

# A result of millions of rows with .rows 0, stopped by Esc in the console once the pane has filled for
# a while: the console comes back at once with the output that was on its way counted in one line,
# and the window answers every question asked meanwhile (how fast is logged, not judged: the
# benchmark measures it). Esc, as the pointer's way to the Stop button waits for an X server busy
# with the panes.
case_large_result() {
    e2e_setup
    e2e_start ':memory:'
    e2e_wait_window
    e2e_focus_window
    e2e_run '.rows 0'
    local query="SELECT value, printf('%050d', value) AS padded FROM generate_series(1, 5000000);"
    e2e_type "$query"
    # The probe runs beside the test, with files of its own.
    (wine "$KOV_E2E_DRIVER" probe 12 >"$E2E_TMP/probe.out" 2>"$E2E_TMP/probe.err" </dev/null) &
    local probe=$!
    e2e_key ctrl+r
    local stop
    stop=$(drv stop-window 10) || e2e_fail "no Stop window"
    e2e_expect_eq "cost" "$(stop_line cost "$stop")" 'Stopping ends this statement; nothing is unsaved.'
    sleep 4
    local t0 t1
    t0=$(date +%s%N)
    e2e_key Escape
    drv wait side contains stopped "$E2E_WAIT" >/dev/null || e2e_fail "the console did not take the stop"
    t1=$(date +%s%N)
    wait "$probe" || e2e_fail "the window left questions unanswered: $(cat "$E2E_TMP/probe.out" "$E2E_TMP/probe.err")"
    e2e_log "from Esc until the side pane said so: $(((t1 - t0) / 1000000)) ms"
    e2e_log "the window's answers while the rows came and after: $(tr '\n' ' ' <"$E2E_TMP/probe.out")"
    local out
    out=$(e2e_pane output)
    [[ $out == *"${nl}Stopped: "*" lines of output not shown.${nl}"* ]] ||
        e2e_fail "no line for the output that was not shown: ${out: -600}"
    [[ $out == *"${nl}Error: interrupted${nl}Stopped: the statement did not finish.${nl}Stopped by the user: no change is unsaved.${nl}" ]] ||
        e2e_fail "output window ends: ${out: -600}"
    [[ $out == *"> $query${nl}value  padded${nl}"* ]] || e2e_fail "the result's head is not in the pane: ${out:0:600}"
    e2e_expect_eq "input window after the stop" "$(e2e_pane input)" "$query"
    e2e_key alt+f
    e2e_key x
    e2e_expect_exit 0
}

# An engine that runs the thread's messages during a call: a second Ctrl+R and typed text during the
# command reach no second Exec.
case_pump_journal() {
    e2e_setup
    e2e_script 'exec 1' 'out running' 'pump' 'exec default 1'
    export KOV_SCRIPTED_RELEASE
    KOV_SCRIPTED_RELEASE=$(e2e_winpath "$E2E_TMP/release")
    e2e_start
    e2e_wait_window
    e2e_focus_window
    e2e_type 'long command'
    e2e_key ctrl+r
    e2e_wait_for "the command to run" e2e_pane_has output "running${nl}"
    e2e_key ctrl+r
    e2e_type 'typed meanwhile'
    e2e_key ctrl+r
    : >"$E2E_TMP/release"
    e2e_wait_for "the command to end" e2e_journal_has 'Exec result=1'
    sleep 0.5
    e2e_expect_journal \
        'Version result=41000' \
        'Init result=1 enabled=0 *' \
        'Exec result=1 enabled=0 cursor=wait focus=* text=long command'
    drv close >/dev/null
    e2e_expect_exit 0
}

"case_${1//-/_}" "${@:2}"
