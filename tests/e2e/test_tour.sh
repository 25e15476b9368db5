#!/usr/bin/env bash
# The whole way through, with the bytes an xterm sends: the date dialog,
# the call list, the call log view with every scrolling key, the three
# information windows, back up with Esc to the dialog, and out with Alt+X.
#   test_tour.sh PATH-OF-VELLOGV [ITS-DIRECTORY]
set -u
source "$(dirname "$0")/lib.sh"

e2e_init_tour "$1" "${2:-}"
E2E_TERM=xterm-256color
log=$E2E_LOG

e2e_start "$E2E_DIR" VELKORA.LOG
e2e_wait expect 10 34 " Дата анализа " 7F
e2e_expect_cursor 36 12

# --- The dialog: typed digits, Left and Right.
e2e_type_tour_date
e2e_expect_cursor 45 12
e2e_keep dialog

# --- Enter: the calls of 07-Aug-2001, the first one selected.
e2e_press Enter
e2e_wait expect 3 4 "07-Авг-01" 8A
e2e_expect_cursor_hidden
e2e_expect 3 15 "ИНФ" 8A
e2e_expect 3 21 "Имя пользователя" 8A
e2e_expect 3 54 "Соед." 8A
e2e_expect 3 62 "СКЧ" 8A
e2e_expect 3 67 "ЗАК" 8A
e2e_expect 3 72 "ПСМ" 8A
e2e_expect 3 77 "Ч" 8A
e2e_expect 4 4 "────────-" 8F
e2e_expect 4 21 "──────────────────────────────" 8F
# Row by row, columns 3-78: start, minutes, flags, name, speed, sent,
# received, posted, page mark; the flags each in their own colour.
row5=$(e2e_call_row 09:05 10 "" "Иван Петров" 14400 1 0 1 " ")
e2e_expect 5 3 "${row5:0:12}" 30
e2e_expect 5 15 " " 36
e2e_expect 5 16 " " 3A
e2e_expect 5 17 " " 34
e2e_expect 5 18 " " 38
e2e_expect 5 19 "${row5:16}" 30
row6=$(e2e_call_row 10:00 59 "  О " "Long Caller" 28800 0 0 0 " ")
e2e_expect 6 3 "${row6:0:12}" 87
e2e_expect 6 15 " " 8E
e2e_expect 6 16 " " 82
e2e_expect 6 17 "О" 8C
e2e_expect 6 18 " " 80
e2e_expect 6 19 "${row6:16}" 87
row7=$(e2e_call_row 11:00 5 "" "Третий Пользователь" 33600 0 0 0 " ")
e2e_expect 7 3 "${row7:0:12}" 87
e2e_expect 7 19 "${row7:16}" 87
# The call of the day before is not in the list; below the last call the
# window's interior is blank.
blank78=$(printf '%78s' '')
for row in $(seq 8 23); do e2e_expect "$row" 2 "$blank78" 8F; done

# Down: the bar on the second call.
e2e_press Down
e2e_wait expect 6 3 " 10:00  59  " 30
e2e_expect 6 17 "О" 34
e2e_expect 5 3 " 09:05  10  " 87
e2e_keep list

# --- Enter: the 100 lines of the second call.  P = TopLine + 21.
e2e_press Enter
e2e_wait expect 24 4 "[ 22%]" 8F
e2e_expect 3 2 "───── 07-Aug-01, Tue, node 1" 87
e2e_expect 4 2 "~ 10:00:00 Connect Baud: 28800... ARQ #002" 87
e2e_expect 23 2 "= 10:10:21 Filler line #021" 87
# Rows end with blanks up to column 79, inside the double frame.
e2e_fill 3 23 2 79 87
e2e_expect 3 1 "║" 8F
e2e_expect 3 80 "║" 8F
e2e_expect 25 66 "           " 78

# Each key and what it leaves at the top and in the indicator.  Line 80
# is 176 characters long: the window shows 77 of them.
wide=$(python3 -c 'print("= 10:40:00 Wide line " + "".join(str(i % 10) for i in range(150)))')
tour_step() {  # KEY INDICATOR ROW COLUMN TEXT
    e2e_press "$1"
    e2e_wait expect 24 4 "$2" 8F
    e2e_wait expect "$3" "$4" "$5" 87
}
tour_step Down "[ 23%]" 3 2 "~ 10:00:00 Connect Baud: 28800... ARQ #002"
e2e_expect 23 2 "= 10:11:22 Filler line #022" 87
tour_step PgDn "[ 43%]" 3 2 "= 10:11:22 Filler line #022"
tour_step End "[100%]" 3 2 "= 10:39:19 Filler line #079"
e2e_expect 4 2 "${wide:0:77}" 87
# The last page ends with line 99; line 100, the next call's separator,
# is never shown.
e2e_expect 23 2 ": 10:59:01 Exiting, errorlevel 1 #099 " 87
tour_step Right "[100%]" 4 2 "${wide:1:77}"
e2e_expect 3 2 " 10:39:19 Filler line #079 " 87
tour_step Left "[100%]" 4 2 "${wide:0:77}"
tour_step Home "[ 22%]" 3 2 "───── 07-Aug-01, Tue, node 1"
tour_step PgDn "[ 42%]" 3 2 "= 10:10:21 Filler line #021"
tour_step PgUp "[ 22%]" 3 2 "───── 07-Aug-01, Tue, node 1"
e2e_keep logview

# --- F2: the error counters of the call on view.
e2e_press F2
e2e_wait expect 3 49 " Статистика ошибок " 7F
e2e_expect 5 41 "Ошибки при выполении скриптов" 70
e2e_expect 5 72 "   2" 70
e2e_expect 6 41 "Неверно набранный пароль" 70
e2e_expect 6 72 "   1" 70
e2e_expect 7 41 "Ошибки при открытии файлов" 70
e2e_expect 7 72 "   3" 70
e2e_expect 8 41 "Прочие ошибки" 70
e2e_expect 8 72 "   1" 70
e2e_fill 3 4 38 78 7F
e2e_fill 9 10 38 78 7F
e2e_fill 5 8 38 40 7F
e2e_fill 5 8 76 78 7F
# The shadow keeps the characters and darkens the colours underneath.
e2e_expect 5 79 " " 07
e2e_expect 11 60 " " 07
# Any key closes it and the view is back as it was; F2 itself, too.
e2e_press F2
e2e_wait_gone "Статистика ошибок"
e2e_same logview

# --- F1: the key help.
e2e_press F1
e2e_wait expect 7 37 " Помощь " 3F
e2e_expect 9 32 "F2" 3E
e2e_expect 9 25 "       F2" 3E
e2e_expect 9 39 "Статистика ошибок" 30
e2e_expect 18 25 "Page Down" 3E
e2e_expect 18 39 "На страницу вниз" 30
e2e_fill 19 20 22 58 3F
e2e_fill 9 20 59 59 07
e2e_expect 21 40 " " 07
e2e_press x
e2e_wait_gone "На страницу вниз"
e2e_same logview

# --- Alt+F1: the about window, with the log's two dates.
e2e_press AltF1
e2e_wait expect 7 35 " О программе " 7F
e2e_expect 9 31 "Log Viewer for Velkora" 70
e2e_expect 11 35 "Версия 0.1бета" 70
e2e_expect 12 34 "08 Августа, 2001" 70
e2e_expect 16 26 "Дата создания лога: 07-Aug-2001" 70
e2e_expect 17 26 "Дата посл. обновл.: 08-Aug-2001" 70
# Alt+X closes only the window.
e2e_press AltX
e2e_wait_gone "Версия 0.1бета"
e2e_same logview

# --- Esc: the list as it was, the bar still on the second call.
e2e_press Esc
e2e_wait_gone "Filler line"
e2e_same list

# --- Esc: the dialog as it was, with the cursor back under the year's
# last digit.
e2e_press Esc
e2e_wait_gone "Имя пользователя"
# Only the status area differs: the scan left it blank in its own colours.
e2e_same dialog 1 24
e2e_expect 25 66 "             " 78
e2e_expect_cursor 45 12

# --- Alt+X: the exit screen, code 0.
e2e_press AltX
e2e_wait_exit
[ "$E2E_STATUS" = 0 ] || e2e_fail "exit code $E2E_STATUS after Alt+X, expected 0"
e2e_expect_blank_rows 1 2
e2e_expect_exit_screen 3
echo "PASS: test_tour"
