# Sourced by the project's scripts: the Wine prefix of the project, a display, and
# Wine's background processes. Nothing here touches ~/.wine.
#   kov_display [own]     use $DISPLAY, or start an Xvfb of our own ("own": always)
#   kov_prefix [desktop]  make the prefix once (wineboot, registry settings), under a lock beside it
#                         so that programs started at once make it once; "desktop": the desktop's
#                         window manager manages the windows (the tests' prefixes have none)
#   kov_test_prefix       kov_prefix for a test: refused while a user folder is a link out of it
#   kov_wine_up           start the wineserver and warm the session
#   kov_wine_down         stop the wineserver and our Xvfb
KOV_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${KOV_WINEPREFIX:-$KOV_ROOT/build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono and Gecko add-ons; no menu entries (for the shortcuts an installer makes) or file
# associations written into the host's home.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEARCH=win32
# Only the shell that started a virtual display stops it; a script run from it never does.
unset KOV_XVFB_PID

# Whether display number n is free. A server that was killed leaves its lock file and socket behind;
# as the X server itself does, a lock whose process is gone is taken for free (and removed).
kov_display_free() {
    local n=$1 lock="/tmp/.X$1-lock" pid
    if [ -e "$lock" ]; then
        pid=$(tr -dc '0-9' <"$lock" 2>/dev/null || true)
        if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
            return 1
        fi
        rm -f "$lock" "/tmp/.X11-unix/X$n" 2>/dev/null || return 1
    fi
    [ ! -e "/tmp/.X11-unix/X$n" ]
}

kov_display() {
    if [ "${1:-}" != own ] && [ -n "${DISPLAY:-}" ]; then
        return 0
    fi
    local n
    for n in $(seq 91 199); do
        kov_display_free "$n" || continue
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
        KOV_XVFB_PID=$!
        local i
        for i in $(seq 1 100); do
            [ -e "/tmp/.X11-unix/X$n" ] && break
            sleep 0.05
        done
        if kill -0 "$KOV_XVFB_PID" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
            export DISPLAY=":$n"
            return 0
        fi
    done
    echo "cannot start a virtual display (Xvfb)" >&2
    return 1
}

# Wine links the user's Documents, Desktop and the like to the host's home folder: a test's prefix
# keeps folders of its own, so that nothing a test does (the engine's default database in Documents)
# lands in the home folder. Also for a prefix made before this rule.
kov_own_folders() {
    local link
    for link in "$WINEPREFIX"/drive_c/users/*/*; do
        if [ -L "$link" ]; then
            rm "$link"
            mkdir "$link"
        fi
    done
}

kov_prefix() {
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        if [ ! -f "$WINEPREFIX/.kov-ready" ]; then
            # Made by a process apart from this one that holds the same lock: a caller stopped meanwhile
            # (a test's time limit) leaves it to finish, and the next caller finds the prefix ready.
            local done=$WINEPREFIX.made i
            rm -f "$done"
            KOV_WINEPREFIX=$WINEPREFIX setsid -f bash -c 'source "$0"; kov_prefix_make "$@"; echo $? >"$WINEPREFIX.made"' \
                "$KOV_ROOT/scripts/wine-env.sh" "$@" </dev/null >/dev/null 2>&1
            for i in $(seq 1 3000); do
                [ -f "$done" ] && break
                sleep 0.1
            done
            [ "$(cat "$done" 2>/dev/null)" = 0 ] || { echo "cannot make the Wine prefix $WINEPREFIX" >&2; exit 1; }
            rm -f "$done"
        fi
        [ "${1:-}" = desktop ] || kov_own_folders
    ) 9>"$WINEPREFIX.lock"
}

kov_prefix_make() {
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 </dev/null
    # Wine draws the frame's buttons with its Marlett font, which this Wine does not load on its own.
    if [ -f /usr/share/wine/fonts/marlett.ttf ]; then
        cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
    fi
    local k keys=(
        'HKCU\Software\Wine\WineDbg|ShowCrashDialog|0'
        'HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager|ThemeActive|0')
    # Without a window manager, managed windows wait for one (closing a box takes 2 s).
    [ "${1:-}" = desktop ] || keys+=('HKCU\Software\Wine\X11 Driver|Managed|N')
    for k in "${keys[@]}"; do
        IFS='|' read -r key name value <<<"$k"
        wine reg add "$key" /v "$name" /d "$value" /f >/dev/null 2>&1 </dev/null
    done
    wineserver -w
    [ "${1:-}" = desktop ] || kov_own_folders
    touch "$WINEPREFIX/.kov-ready"
}

# The prefix that a test runs in: made when missing, and never one whose user folders lead out of
# it (Documents into the host's home, where a test's default database would land).
kov_test_prefix() {
    kov_prefix || return 1
    local link
    for link in "$WINEPREFIX"/drive_c/users/*/*; do
        if [ -L "$link" ]; then
            echo "the Wine prefix $WINEPREFIX has ${link#"$WINEPREFIX"/} as a link to $(readlink "$link"):" \
                "no test runs there" >&2
            return 1
        fi
    done
}

kov_wine_up() {
    kov_prefix
    # Started here with its output away from CTest's pipes, so CTest never waits on it.
    wineserver -p >/dev/null 2>&1 </dev/null &
    wine cmd /c exit >/dev/null 2>&1 </dev/null || true
    # The desktop process, kept running so that each test's windows do not start and stop it.
    wine explorer.exe /desktop >/dev/null 2>&1 </dev/null &
}

kov_wine_down() {
    wineserver -k >/dev/null 2>&1 || true
    if [ -n "${KOV_XVFB_PID:-}" ]; then
        kill "$KOV_XVFB_PID" 2>/dev/null || true
        wait "$KOV_XVFB_PID" 2>/dev/null || true
        unset KOV_XVFB_PID
    fi
}
