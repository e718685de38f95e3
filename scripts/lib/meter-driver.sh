# Drives the Linux meter on the virtual desktop of virtual-desktop.sh: start and stop it, find its
# windows, menus and tray icon, read its position and its needles off a screenshot, and run tests
# with a count of passes, failures and skips. Sourced after virtual-desktop.sh by
# the bash scripts that still drive the meter themselves; expects $meter (the program) and a
# running display.
# Variables set for the sourcing script, and helpers it calls with arguments this file does not pass:
# shellcheck disable=SC2034,SC2120,SC2154

meter_pid=""
win=""  # the meter window

# A fresh home and settings folder for the next start; $ini is where the settings file goes.
fresh_config() {
  HOME=$(mktemp -d "$vd_dir/home.XXXXXX")
  export HOME XDG_CONFIG_HOME="$HOME/.config"
  ini="$XDG_CONFIG_HOME/ondravelt/ondravelt.ini"
}

meter_running() { [ -n "$meter_pid" ] && kill -0 "$meter_pid" 2>/dev/null; }

find_meter_window() {
  win=$(xdotool search --all --onlyvisible --pid "$meter_pid" --name '^Form1$' 2>/dev/null | head -n1)
  [ -n "$win" ]
}

# The meter window exists, shown or not (a dying meter's goes with its connection to the display).
has_meter_window() { xdotool search --all --pid "$meter_pid" --name '^Form1$' >/dev/null 2>&1; }

# Starts the program ("$@" goes before it: a wrapper such as env or valgrind) and waits for its dial.
start_meter() {
  "$@" "$meter" >>"$vd_dir/meter.log" 2>&1 &
  meter_pid=$!
  vd_pids+=("$meter_pid")
  vd_wait_for "${start_timeout:-15}" find_meter_window || { echo "    the meter window did not appear"; return 1; }
  vd_wait_for 5 xprop -id "$win" WM_STATE
}

# Ends the meter as a session end does (SIGTERM: it writes its settings first), or kills it.
stop_meter() {
  meter_running || { meter_pid=""; return 0; }
  kill -TERM "$meter_pid"
  vd_wait_for "${stop_timeout:-10}" sh -c "! kill -0 $meter_pid" || kill -KILL "$meter_pid"
  wait "$meter_pid" 2>/dev/null
  meter_pid=""
}

# Ends the meter with SIGTERM and checks that it closes by itself, in time and with status 0.
ends_cleanly() {
  kill -TERM "$meter_pid"
  if ! vd_wait_for 10 sh -c "! kill -0 $meter_pid"; then
    echo "    the meter did not end within 10 s of SIGTERM"
    kill -KILL "$meter_pid"; wait "$meter_pid" 2>/dev/null; meter_pid=""
    return 1
  fi
  wait "$meter_pid"
  local status=$?
  meter_pid=""
  expect "exit status 0, got $status" [ $status -eq 0 ]
}

# The meter a test takes over from the one before, or a fresh one where that test ended it. A meter
# that died in between is reported by run (a failure of the test that left it), not replaced here.
ensure_meter() {
  if [ -z "$meter_pid" ]; then
    fresh_config
    start_meter
    return
  fi
  meter_running || { echo "    the meter is not running"; return 1; }
  find_meter_window || { echo "    the meter runs without its window"; return 1; }
}

position() { xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}'; }
at_position() { [ "$(position "$win")" = "$1" ]; }
wm_state() { xprop -id "$1" WM_STATE | awk '/window state:/ {print $3}'; }
net_wm_state() { xprop -id "$1" _NET_WM_STATE; }
has_state() { net_wm_state "$1" | grep -q "_NET_WM_STATE_$2\\b"; }
lacks_state() { ! has_state "$1" "$2"; }
is_state() { [ "$(wm_state "$1")" = "$2" ]; }

# Visible windows of the meter that the window manager manages (message boxes, the help window),
# besides the meter window itself.
other_windows() {
  local w
  for w in $(xdotool search --all --onlyvisible --pid "$meter_pid" --name '' 2>/dev/null); do
    [ "$w" = "$win" ] && continue
    xwininfo -id "$w" | grep -q 'Override Redirect State: no' && echo "$w"
  done
}
error_box() { xdotool search --all --onlyvisible --pid "$meter_pid" --name '^ondravelt$' 2>/dev/null | head -n1; }
error_box_shown() { [ -n "$(error_box)" ]; }
error_box_gone() { [ -z "$(error_box)" ]; }

# The XEmbed tray icon: a window of the meter embedded in the tray (not a child of the root
# window, and, unlike the windows the window manager frames, override-redirect).
tray_icon_window() {
  local w
  for w in $(xdotool search --all --pid "$meter_pid" --class ondravelt 2>/dev/null); do
    [ "$(xdotool getwindowname "$w")" = ondravelt ] || continue
    xwininfo -id "$w" | grep -q 'Map State: IsViewable' || continue
    xwininfo -id "$w" | grep -q 'Override Redirect State: yes' || continue
    xwininfo -id "$w" -tree | grep -q 'Parent window id: 0x[0-9a-f]* (the root window)' && continue
    echo "$w"; return 0
  done
  return 1
}

# The meter's StatusNotifierItem, as "SERVICE PATH": the item the tray's watcher lists for the
# meter's process. A status-notifier host draws the icon and its menu itself.
sni_item() {
  local reply item service path pid
  [ -n "$meter_pid" ] || return 1
  reply=$(gdbus call --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
    -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems 2>/dev/null) ||
    return 1
  for item in $(grep -o "'[^']*'" <<<"$reply" | tr -d "'"); do
    service=${item%%/*} path=/StatusNotifierItem
    [ "$service" = "$item" ] || path=/${item#*/}
    pid=$(gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
      -m org.freedesktop.DBus.GetConnectionUnixProcessID "$service" 2>/dev/null | sed -n 's/.*uint32 \([0-9]*\).*/\1/p')
    [ "$pid" = "$meter_pid" ] && { echo "$service $path"; return 0; }
  done
  return 1
}

# A property of the meter's StatusNotifierItem, as gdbus prints it: (<objectpath '/MenuBar'>,)
sni_property() {
  local item service path
  item=$(sni_item) || return 1
  read -r service path <<<"$item"
  gdbus call --session -d "$service" -o "$path" -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem "$1"
}

# The tray host's panel: its dock window.
tray_host_window() {
  local w
  for w in $(xdotool search --all --onlyvisible --pid "$vd_tray_pid" --name '' 2>/dev/null); do
    xprop -id "$w" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DOCK && { echo "$w"; return 0; }
  done
  return 1
}

# Where the host draws the meter's status-notifier icon, as "x y" on the screen: the middle of
# what differs from the panel's background away from its edges (its notification area holds
# nothing else, and the rest of the panel is bare).
sni_icon_point() {
  sni_item >/dev/null || return 1
  local panel px py
  panel=$(tray_host_window) || return 1
  read -r px py <<<"$(position "$panel")"
  import -window "$panel" "$vd_dir/panel.png" 2>/dev/null || return 1
  convert "$vd_dir/panel.png" -depth 8 txt:- | awk -F'[ ,:]+' -v px="$px" -v py="$py" '
    NR > 1 { c = $0; sub(/.*#/, "", c); sub(/ .*/, "", c); colour[$1 "," $2] = c; count[c]++; if ($2 > h) h = $2 }
    END {
      for (c in count) if (count[c] > most) { most = count[c]; background = c }
      x0 = y0 = 1e9; x1 = y1 = -1
      for (k in colour) {
        split(k, p, ",")
        if (p[2] < 3 || p[2] > h - 3 || colour[k] == background) continue
        if (p[1] < x0) x0 = p[1]; if (p[1] > x1) x1 = p[1]; if (p[2] < y0) y0 = p[2]; if (p[2] > y1) y1 = p[2]
      }
      if (x1 < 0) exit 1
      print px + int((x0 + x1) / 2), py + int((y0 + y1) / 2)
    }'
}

# The tray icon, as the "x y" of its middle on the screen: the meter's own window in an XEmbed
# tray, or the icon a status-notifier host draws for it.
tray_icon() {
  local w x y size
  if w=$(tray_icon_window); then
    read -r x y <<<"$(position "$w")"
    size=$(xwininfo -id "$w" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
    echo "$((x + ${size% *} / 2)) $((y + ${size#* } / 2))"
  else
    sni_icon_point
  fi
}

# Clicks on the tray icon with button $1 (1 unless given), further apart than a double click (Qt's
# interval is 400 ms). A meter that has just started may not have its icon yet.
tray_press() {
  local at
  sleep 0.5
  vd_wait_for 5 tray_icon || { echo "    no tray icon"; return 1; }
  at=$(tray_icon)
  # shellcheck disable=SC2086  # "x y"
  xdotool mousemove $at click "${1:-1}"
}

# The meter's open popup menu: a visible override-redirect child of the root window that is
# neither the dial nor the tray icon (which leaves the tray as a child of the root when the tray
# goes).
meter_menu_window() {
  local w tray
  tray=$(tray_icon_window)
  for w in $(xdotool search --all --onlyvisible --pid "$meter_pid" --class ondravelt 2>/dev/null); do
    [ "$w" = "$win" ] || [ "$w" = "$tray" ] && continue
    xwininfo -id "$w" | grep -q 'Override Redirect State: yes' || continue
    xwininfo -id "$w" -tree | grep -q 'Parent window id: 0x[0-9a-f]* (the root window)' && { echo "$w"; return 0; }
  done
  return 1
}

# The menu a status-notifier host draws from the meter's exported one: a popup menu of the tray's
# processes (xfce4-panel runs its notification area in a process of its own).
host_menu_window() {
  local w pids
  pids=" $vd_tray_pid $(pgrep -P "$vd_tray_pid" | tr '\n' ' ')"
  for w in $(xdotool search --all --onlyvisible --maxdepth 1 --name '' 2>/dev/null); do
    xprop -id "$w" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_POPUP_MENU || continue
    [[ $pids == *" $(xprop -id "$w" _NET_WM_PID | sed -n 's/.* = //p') "* ]] || continue
    echo "$w"; return 0
  done
  return 1
}

# Whichever menu is open: the meter's, or the host's for its status-notifier icon.
menu_window() { meter_menu_window || host_menu_window; }
menu_open() { menu_window >/dev/null; }
menu_closed() { ! menu_open; }

# Opens the menu with a right click on the dial at (dx, dy) of the meter window (its middle).
open_menu_on_dial() {
  local x y
  read -r x y <<<"$(position "$win")"
  xdotool mousemove $((x + ${1:-50})) $((y + ${2:-50})) click 3
  vd_wait_for 5 menu_open || { echo "    no menu after a right click on the dial"; return 1; }
}

# Apart from the last click on the icon by more than a double click (400 ms): an XEmbed icon takes
# the second right click of a double click for nothing.
open_menu_on_tray() {
  local at
  sleep 0.5
  vd_wait_for 5 tray_icon || { echo "    no tray icon"; return 1; }
  at=$(tray_icon)
  # shellcheck disable=SC2086  # "x y"
  xdotool mousemove $at click 3
  vd_wait_for 5 menu_open || { echo "    no menu after a right click on the tray icon"; return 1; }
}

# Chooses the open menu's item by its accelerator key and waits for the menu to close.
choose() {
  xdotool key "$1"
  vd_wait_for 5 menu_closed || { echo "    the menu stayed open after '$1'"; return 1; }
}

# Picks "exit" from the dial's menu, by keyboard.
exit_from_menu() { open_menu_on_dial && choose x; }

# Writes the meter's 100 x 100 dial as "x y R,G,B" lines (decimal) to $vd_dir/dial.txt.
dial_pixels() {
  local x y shot="$vd_dir/shot.png"
  read -r x y <<<"$(position "$win")"
  import -window root "$shot" 2>/dev/null || return 1
  convert "$shot" -crop "100x100+$x+$y" +repage -depth 8 txt:- |
    sed -n 's/^\([0-9]*\),\([0-9]*\): *(\([0-9]*\), *\([0-9]*\), *\([0-9]*\).*/\1 \2 \3,\4,\5/p' >"$vd_dir/dial.txt"
}

# Checks the dial's pixels along the needles: left (black) at level $1, right (blue) at level $2,
# and neither needle 10 % away from there. Angles run clockwise from 12 o'clock around (50, 50).
needles_at() {
  dial_pixels || return 1
  awk -v L="$1" -v R="$2" '
    NR == FNR { px[$1 " " $2] = $3; next }
    function colour(level, side, r,   a, x, y) {
      a = (side == "left" ? 210 + 1.2 * level : 150 - 1.2 * level) * 3.14159265358979 / 180
      x = int(50 + r * sin(a) + 0.5); y = int(50 - r * cos(a) + 0.5)
      return px[x " " y]
    }
    function black(c,   v) { split(c, v, ","); return c != "" && v[1] < 64 && v[2] < 64 && v[3] < 64 }
    function blue(c,   v) { split(c, v, ","); return c != "" && v[1] < 64 && v[2] < 64 && v[3] > 192 }
    END {
      ok = 1
      for (r = 14; r <= 42; r += 7) {
        if (!black(colour(L, "left", r)))  { ok = 0; if (verbose) print "    left needle missing at r=" r ": " colour(L, "left", r) }
        if (!blue(colour(R, "right", r)))  { ok = 0; if (verbose) print "    right needle missing at r=" r ": " colour(R, "right", r) }
      }
      for (r = 28; r <= 42; r += 7) {
        if (black(colour(L - 10, "left", r)) || black(colour(L + 10, "left", r)))  { ok = 0; if (verbose) print "    left needle also elsewhere at r=" r }
        if (blue(colour(R - 10, "right", r)) || blue(colour(R + 10, "right", r)))  { ok = 0; if (verbose) print "    right needle also elsewhere at r=" r }
      }
      exit !ok
    }' verbose="${verbose:-0}" "$vd_dir/dial.txt" /dev/null
}

# Waits up to $1 seconds for the needles to show levels $2 (left) and $3 (right); on failure says
# where they are not and keeps the screenshot next to the build.
needles_reach() {
  vd_wait_for "$1" needles_at "$2" "$3" && return 0
  verbose=1 needles_at "$2" "$3"
  cp "$vd_dir/shot.png" "${shots:-/tmp}/needles-$2-$3-failed.png" 2>/dev/null &&
    echo "    screenshot: ${shots:-/tmp}/needles-$2-$3-failed.png"
  return 1
}

expect() {
  local what=$1; shift
  "$@" && return 0
  echo "    expected: $what"
  return 1
}

# Waits for a condition the program or the window manager reaches asynchronously.
eventually() {
  local what=$1; shift
  vd_wait_for "${within:-5}" "$@" && return 0
  echo "    expected (within ${within:-5} s): $what"
  return 1
}

# ---------------------------------------------------------------- running tests

passed=0 failed=0 skipped=0
only=""          # a pattern: run only the tests whose function name matches it
last_test=""     # the test that left the meter running, if it passed
# A test says why it cannot run with `skip REASON` (status 77): counted apart, never as passed.
skip() { echo "    $*"; return 77; }

# The meter a test leaves running must still run when the next one takes it over, or when the
# run ends: otherwise a crash after a test's last check would go unseen. Such a death fails the
# test that left the meter, even when it had passed.
meter_left_alive() {
  [ -n "$meter_pid" ] || return 0
  meter_running && has_meter_window && return 0
  local status=0
  if meter_running; then
    echo "    the meter left running has lost its window"
    stop_meter
  else
    wait "$meter_pid" 2>/dev/null || status=$?
    meter_pid=""
    echo "    the meter left running has ended (exit status $status)"
  fi
  # A test that failed or was skipped is counted already.
  [ -n "$last_test" ] || return 1
  passed=$((passed - 1)); failed=$((failed + 1))
  echo "FAIL  $last_test (its meter died after its last check)"
  return 1
}

run() {
  local name=$1 fn=$2 status
  [[ -z $only || $fn =~ $only ]] || return 0
  meter_left_alive
  last_test=""
  echo "..    $name"
  "$fn"; status=$?
  case $status in
    0) passed=$((passed + 1)); echo "ok    $name"; last_test=$name ;;
    77) skipped=$((skipped + 1)); echo "skip  $name" ;;
    *) failed=$((failed + 1)); echo "FAIL  $name" ;;
  esac
  # A menu a test left open would hold the pointer and keyboard from the next one.
  if [ $status -ne 0 ] && menu_open; then
    xdotool key Escape
    vd_wait_for 2 menu_closed
  fi
  # The sourcing script's own clean-up, run whatever the outcome: $1 is the test's status.
  if declare -F after_each_test >/dev/null; then after_each_test "$status"; fi
}

# Checks the last meter, stops it, prints the closing line and says whether all passed.
finish_tests() {
  meter_left_alive
  stop_meter
  echo "$passed passed, $failed failed, $skipped skipped"
  [ "$failed" -eq 0 ]
}
