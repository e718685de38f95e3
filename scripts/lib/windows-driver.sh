# Drives the Windows meter under Wine for scripts/test-windows, e2e-windows, e2e-windows-dpi,
# faults-windows and screenshots-windows (sourced, not run): a display with a window manager, a Wine prefix that is
# quick to start, the meter started from a folder of its own, its window, position and menu, and
# checks with a count of passes, failures and skips.
#
# Wine is only quick with a warm prefix: the prefix is made once and kept (about 10 s), the Wine
# server runs persistently and detached from the caller's pipes (a server holding ctest's output
# pipe would make ctest wait for it), and one keeper process keeps Wine's own services alive
# between the test programs. Japanese texts need Japanese fonts under the faces Windows programs
# ask for, or they show as boxes.
# $folder and $keeper come from the sourcing script:
# shellcheck disable=SC2154

: "${ONDRAVELT_WINEPREFIX:=${XDG_CACHE_HOME:-$HOME/.cache}/ondravelt/wine-prefix}"
export WINEPREFIX=$ONDRAVELT_WINEPREFIX
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs, no desktop menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

windows_started_pids=()

# Starts Xvfb when there is no display and openbox when no window manager runs on it.
windows_display_up() {
  if [ -z "${DISPLAY:-}" ]; then
    local fd_file
    fd_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fd_file" >/dev/null 2>&1 &
    windows_started_pids+=($!)
    local _
    for _ in $(seq 50); do [ -s "$fd_file" ] && break; sleep 0.1; done
    DISPLAY=":$(head -n1 "$fd_file")"
    export DISPLAY
    rm -f "$fd_file"
  fi
  if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
    openbox --sm-disable >/dev/null 2>&1 &
    windows_started_pids+=($!)
    local _
    for _ in $(seq 50); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
      sleep 0.1
    done
  fi
}

# The font replacements, as a UTF-16 .reg file (regedit reads non-ASCII names only from those).
windows_font_replacements() {
  local reg=$1
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
    local face
    for face in 'ＭＳ ゴシック' 'MS Gothic' 'ＭＳ 明朝' 'MS Mincho' 'Meiryo' 'メイリオ' 'Yu Gothic' '游ゴシック'; do
      printf '"%s"="IPAGothic"\r\n' "$face"
    done
    for face in 'ＭＳ Ｐゴシック' 'MS PGothic' 'MS UI Gothic' 'Meiryo UI' 'Yu Gothic UI'; do
      printf '"%s"="IPAPGothic"\r\n' "$face"
    done
  } | iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } >"$reg"
}

windows_prefix_ready() {
  local marker=$WINEPREFIX/.ondravelt-prefix-v1
  [ -f "$marker" ] && return 0
  echo "Preparing the Wine prefix in $WINEPREFIX (once)"
  mkdir -p "$(dirname "$WINEPREFIX")"
  wine wineboot --init >/dev/null 2>&1 || true
  local reg
  reg=$(mktemp --suffix=.reg)
  windows_font_replacements "$reg"
  wine regedit /S "$(winepath -w "$reg")" >/dev/null 2>&1
  rm -f "$reg"
  wineserver -w
  touch "$marker"
}

# Display, prefix, persistent server and keeper. $1: the keeper executable.
windows_wine_up() {
  local keeper=$1
  windows_display_up
  windows_prefix_ready
  setsid wineserver -p </dev/null >/dev/null 2>&1 &
  setsid wine "$keeper" </dev/null >/dev/null 2>&1 &
  windows_started_pids+=($!)
  # The first program after a server start waits for Wine's services to come up; take that wait
  # here, not in the first test.
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

# Ends the Wine server and its programs (the keeper included), keeping the display.
windows_wine_down_server() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
}

windows_wine_down() {
  wineserver -k >/dev/null 2>&1 || true
  local pid
  for pid in "${windows_started_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  windows_started_pids=()
}

# ---------------------------------------------------------------- the meter

# The script sets $folder (where Ondravelt.exe and its settings file are) and $keeper (the keeper
# executable); $pid is the running meter's Wine process, $window its dial window.
pid=""
window=""
wine_restarts=0  # start-ups that needed a fresh Wine: a flaky pass at best

wait_for() {  # wait_for SECONDS command...
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do [ $SECONDS -ge $deadline ] && return 1; sleep 0.1; done
}

find_meter_window() {
  window=$(xdotool search --onlyvisible --name '^Form1$' 2>/dev/null | head -n1)
  [ -n "$window" ]
}
meter_running() { [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; }
meter_gone() { ! meter_running; }

# The window manager has given the new dial the focus, and Wine has taken it: an activation that
# came later would close a menu opened before it.
meter_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$window" ]; }

launch_meter() {
  (cd "$folder" && exec setsid wine Ondravelt.exe </dev/null >/dev/null 2>&1) &
  pid=$!
  window=""
  wait_for "$1" find_meter_window || return 1
  wait_for 3 meter_active || true
}

# Starts the meter and waits for its window. Seen on a loaded machine: Wine did not get a window up
# in 20 s. Then Wine is started afresh and the meter once more; that start counts in
# $wine_restarts, and the check it belongs to is reported as flaky, not as ok.
start_meter() {
  launch_meter 20 && return 0
  echo "    no meter window after 20 s; restarting Wine and starting the meter again"
  wine_restarts=$((wine_restarts + 1))
  kill -KILL "$pid" 2>/dev/null
  windows_wine_down_server
  windows_wine_up "$keeper"
  launch_meter 40 || { echo "    the meter window did not appear"; return 1; }
}

position() { xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}'; }
at_position() { [ "$(position)" = "$1" ]; }

# The open popup menu: an override-redirect window of the program (the dial and the error box are
# managed by the window manager).
menu_window() {
  local w
  for w in $(xdotool search --onlyvisible --class '^ondravelt\.exe$' 2>/dev/null); do
    xwininfo -id "$w" | grep -q 'Override Redirect State: yes' && { echo "$w"; return 0; }
  done
  return 1
}
menu_open() { menu_window >/dev/null; }
menu_closed() { ! menu_open; }

# Opens the menu with a right click on the dial's middle. Right after a start or a move, Wine may
# not know yet where its window is and drop the click, or the window manager's late activation may
# close the menu again at once: up to three clicks, each waited for.
open_menu_on_dial() {
  local x y
  read -r x y <<<"$(position)"
  local try
  for try in 1 2 3; do
    [ "$try" -eq 1 ] || input_retries=$((input_retries + 1))
    xdotool mousemove $((x + 50)) $((y + 50)) click 3
    wait_for 2 menu_open && return 0
  done
  echo "    no menu after three right clicks on the dial"
  return 1
}
# Chooses the open menu's item by its accelerator key and waits for the menu to close. A key that
# comes before the menu's own loop runs is lost: then it is typed once more.
choose() {
  xdotool key "$1"
  wait_for 2 menu_closed && return 0
  input_retries=$((input_retries + 1))
  xdotool key "$1"
  wait_for 5 menu_closed || { echo "    the menu stayed open after '$1'"; return 1; }
}
menu_choose() { open_menu_on_dial && choose "$1"; }
exit_from_menu() { menu_choose x; }

# Ends the meter from its menu; one that does not end is killed with its Wine.
stop_meter() {
  meter_running || return 0
  exit_from_menu
  wait_for 10 meter_gone || {
    echo "    the meter did not end within 10 s of its exit; killed, with its Wine"
    kill -KILL "$pid" 2>/dev/null; windows_wine_down_server; windows_wine_up "$keeper"
  }
  wait "$pid" 2>/dev/null
}

# Windows of the program besides the dial and its menu: the error box.
other_window() {
  local w
  for w in $(xdotool search --onlyvisible --class '^ondravelt\.exe$' 2>/dev/null); do
    [ "$w" = "$window" ] && continue
    xwininfo -id "$w" | grep -q 'Override Redirect State: no' && { echo "$w"; return 0; }
  done
  return 1
}
no_other_window() { ! other_window; }

# ---------------------------------------------------------------- checks

passed=0 failed=0 skipped=0 flaky=0
# Clicks, keys and moves sent again because Wine dropped the first: counted, since a program that
# needs them is one a user would have to click twice.
input_retries=0

expect() {
  local what=$1; shift
  "$@" && return 0
  echo "    expected: $what"
  return 1
}

# check NAME COMMAND...: runs one check. A pass that needed a fresh Wine to start the meter is
# flaky; COMMAND returning 77 (see skip) is a skip. Neither is printed as ok.
check() {
  local name=$1 restarts=$wine_restarts status; shift
  "$@"; status=$?
  if [ $status -eq 77 ]; then
    skipped=$((skipped + 1)); echo "skip  $name"
  elif [ $status -ne 0 ]; then
    failed=$((failed + 1)); echo "FAIL  $name"
  elif [ "$wine_restarts" -ne "$restarts" ]; then
    passed=$((passed + 1)); flaky=$((flaky + 1)); echo "flaky $name (passed after Wine was started again)"
  else
    passed=$((passed + 1)); echo "ok    $name"
  fi
}
skip() { echo "    $*"; return 77; }

# The closing line, "N passed, N failed, N skipped" (and how many passes were flaky); true when
# nothing failed.
finish_checks() {
  local note=""
  [ $flaky -eq 0 ] || note=" ($flaky of the passes flaky: the meter started only after a fresh Wine)"
  [ $input_retries -eq 0 ] || note="$note ($input_retries clicks, keys or moves sent a second time)"
  echo "$1: $passed passed, $failed failed, $skipped skipped$note"
  [ "$failed" -eq 0 ]
}
