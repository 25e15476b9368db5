#!/bin/bash
# Drives vellogv in real X terminal emulators on a virtual display and keeps a
# screenshot after every key, plus the bytes each terminal sent (script -I).
# Not part of CTest: it needs X packages and is looked at by a person.
#
#   apt-get install -y --no-install-recommends xvfb xdotool xterm rxvt-unicode \
#       screen imagemagick fonts-dejavu-core xfonts-base x11-xkb-utils lxterminal
#   tests/manual/try_real_terminals.sh BUILD_DIR [OUT_DIR] [KIND...]
#
# KIND: xterm xterm-titeinhibit xterm256 urxvt urxvt-wheel screen screen-altscreen
# screen256 lxterminal rulayout
# (default: all).
# OUT_DIR/<kind>/NN-<step>.png are the screenshots, <kind>/keys.in the raw
# input the program got, <kind>/output.raw what it wrote, <kind>/montage.png
# all shots of one run on a page.  TRY_ROWS=24 opens the terminals at 80x24
# instead of 80x25.  TRY_ENV="NAME=VALUE ..." is set for the program (e.g.
# COLORTERM=truecolor, which xterm takes out of its children's environment).
set -u

build=${1:?usage: $0 BUILD_DIR [OUT_DIR] [KIND...]}
build=$(cd "$build" && pwd)
out=${2:-/tmp/realterm}
shift $(( $# >= 2 ? 2 : 1 ))
kinds=("$@")
[ ${#kinds[@]} -eq 0 ] && kinds=(xterm xterm-titeinhibit xterm256 urxvt screen screen-altscreen screen256 lxterminal rulayout)

mkdir -p "$out"
out=$(cd "$out" && pwd)
# The demo's log: today's list is longer than a page, and its first call
# has lines to page through and a line wider than the window.
"$build/vellogv_genlog" --today --demo -o "$out/VELKORA.LOG" >/dev/null
rows=${TRY_ROWS:-25}

export DISPLAY=${DISPLAY_FOR_TRY:-:99}
export LANG=C.UTF-8 LC_ALL=C.UTF-8
xvfb_pid=
if ! xdpyinfo >/dev/null 2>&1 && ! xdotool getdisplaygeometry >/dev/null 2>&1; then
    Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
    xvfb_pid=$!
    sleep 1
fi

pause=${KEY_PAUSE:-0.6}
wid=
dir=
n=0

shot() {  # shot NAME: screenshot of the terminal window
    n=$((n + 1))
    sleep "$pause"
    import -window "$wid" "$dir/$(printf %02d $n)-$1.png"
}

press() {  # press KEY NAME: one real key press (XTEST), then a screenshot
    xdotool key --clearmodifiers "$1"
    shot "$2"
}

wheel() {  # wheel up|down CLICKS NAME: the mouse wheel turned, then a screenshot
    local button=5
    [ "$1" = up ] && button=4
    xdotool click --repeat "$2" --delay 150 "$button"
    shot "$3"
}

typeline() {
    xdotool type --delay 20 "$1"
    xdotool key Return
}

open_terminal() {  # open_terminal TITLE COMMAND...: start it and wait for its window
    local title=$1
    shift
    "$@" >"$dir/terminal.log" 2>&1 &
    term_pid=$!
    wid=
    for _ in $(seq 50); do
        wid=$(xdotool search --name "^$title\$" 2>/dev/null | head -1)
        [ -n "$wid" ] && break
        sleep 0.2
    done
    [ -n "$wid" ] || { echo "$title: no window" >&2; return 1; }
    # No window manager: focus by hand and keep the pointer inside.
    xdotool windowmove "$wid" 0 0 windowfocus --sync "$wid" mousemove --window "$wid" 20 20
    sleep 1.5
}

run_keys() {  # the tour of every screen, one screenshot per key
    local cmd="cd $out && ${TRY_ENV:+env $TRY_ENV }script -q -I $dir/keys.in -O $dir/output.raw -c '$build/vellogv VELKORA.LOG'; echo rc=\$?"
    typeline "$cmd"
    shot dialog
    # The terminal's own selection and paste: a double click selects a word
    # of the date, the middle button pastes it -- a bracketed paste, which
    # must leave the date as it was.  Cells are 10x20 pixels here.
    xdotool mousemove --window "$wid" 395 $(((rows == 24 ? 11 : 12) * 20 - 10)) \
        click --repeat 2 --delay 80 1 click 2 mousemove --window "$wid" 20 20
    shot dialog-paste
    press Return list
    press Down list-down1
    press Down list-down2
    # The wheel as Up and Down in the alternate screen, where the terminal
    # has alternate scroll.
    wheel down 3 list-wheel-down
    wheel up 5 list-wheel-up
    # Past the last row of the page: the list scrolls a call at a time
    # (rows moved by the terminal).
    xdotool key --clearmodifiers --delay 60 $(printf 'Down %.0s' $(seq 19))
    shot list-scroll1
    press Down list-scroll2
    press Up list-scroll-up
    press Home list-home
    press Return logview
    wheel down 2 view-wheel-down
    wheel up 2 view-wheel-up
    press Down view-down
    press Next view-pgdn
    press End view-end
    press Right view-right
    press Left view-left
    press Home view-home
    press Prior view-pgup
    # Home then PgUp shows nothing new; End then PgUp does.
    press End view-end2
    press Prior view-pgup2
    press F2 stats
    press a stats-closed
    press F1 help
    press a help-closed
    press alt+F1 about
    press a about-closed
    press Escape back-list
    press Escape back-dialog
    press Left dialog-left
    press Left dialog-left2
    press Left dialog-left3
    press 2 dialog-digit2
    press 1 dialog-digit1
    press Right dialog-right
    press Return list-other-day
    press Escape back-dialog2
    if [ "${RU_LAYOUT:-0}" = 1 ]; then
        setxkbmap -layout ru
        press alt+Cyrillic_che after-alt-x-ru
        setxkbmap -layout us
    else
        press alt+x after-alt-x
    fi
    typeline "echo ok"
    shot shell-ok
    # Modes left behind? cat -v shows what the keys send now.
    typeline "cat -v"
    xdotool key Up Home F1 alt+x
    xdotool key Return ctrl+d
    shot leftover-modes
    od -An -c "$dir/keys.in" >"$dir/keys.txt"
}

finish() {
    typeline "exit"
    sleep 1
    kill "$term_pid" 2>/dev/null
    wait "$term_pid" 2>/dev/null
    montage "$dir"/[0-9]*.png -tile 6x -geometry 480x+4+4 "$dir/montage.png" 2>/dev/null
}

shell=(bash --norc --noprofile)
export PS1='$ '
for kind in "${kinds[@]}"; do
    dir=$out/$kind
    rm -rf "$dir"
    mkdir -p "$dir"
    n=0
    RU_LAYOUT=0
    xterm_args=(-geometry 80x${rows}+0+0 -fa 'DejaVu Sans Mono' -fs 12)
    case $kind in
    xterm) open_terminal rt_xterm xterm -T rt_xterm "${xterm_args[@]}" -tn xterm -e "${shell[@]}" ;;
    xterm-titeinhibit)
        # A common setting: the alternate screen switched off in xterm.
        open_terminal rt_xterm-titeinhibit xterm -T rt_xterm-titeinhibit "${xterm_args[@]}" -tn xterm \
            -xrm 'XTerm*titeInhibit: true' -e "${shell[@]}" ;;
    xterm256) open_terminal rt_xterm256 xterm -T rt_xterm256 "${xterm_args[@]}" -tn xterm-256color -e "${shell[@]}" ;;
    rulayout)
        RU_LAYOUT=1
        open_terminal rt_rulayout xterm -T rt_rulayout "${xterm_args[@]}" -tn xterm -e "${shell[@]}" ;;
    urxvt-wheel)
        # rxvt-unicode has no alternate-scroll mode; its own setting sends
        # the wheel as arrows in the alternate screen.
        open_terminal rt_urxvt-wheel urxvt +sb -xrm 'URxvt.secondaryWheel: true' -T rt_urxvt-wheel \
            -geometry 80x${rows}+0+0 -fn 'xft:DejaVu Sans Mono:size=12' -tn rxvt-unicode-256color -e "${shell[@]}" ;;
    urxvt) open_terminal rt_urxvt urxvt +sb -T rt_urxvt -geometry 80x${rows}+0+0 -fn 'xft:DejaVu Sans Mono:size=12' \
        -tn rxvt-unicode-256color -e "${shell[@]}" ;;
    screen | screen-altscreen | screen256)
        # screen's own default is "altscreen off"; screen-altscreen turns it
        # on.  Under an outer TERM=xterm screen sets TERM=screen inside, under
        # xterm-256color it picks screen.xterm-256color.  The outer xterm is
        # the window we drive.
        outer=xterm
        [ "$kind" = screen256 ] && outer=xterm-256color
        printf 'startup_message off\naltscreen %s\n' \
            "$([ "$kind" = screen-altscreen ] && echo on || echo off)" >"$dir/screenrc"
        open_terminal "rt_$kind" xterm -T "rt_$kind" "${xterm_args[@]}" -tn "$outer" \
            -xrm 'XTerm*allowTitleOps: false' -e screen -c "$dir/screenrc" -S "rt_$kind" "${shell[@]}" ;;
    lxterminal) open_terminal rt_lxterminal lxterminal --no-remote -t rt_lxterminal --geometry=80x${rows} \
        -e "${shell[*]}" ;;
    *) echo "unknown kind $kind" >&2; continue ;;
    esac || continue
    typeline 'echo TERM=$TERM; stty size'
    shot term
    run_keys
    finish
    echo "$kind: $(ls "$dir"/*.png | wc -l) screenshots in $dir"
done

[ -n "$xvfb_pid" ] && kill "$xvfb_pid"
exit 0
