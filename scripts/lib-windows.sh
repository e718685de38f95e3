# Shared by scripts/test-windows and scripts/e2e-windows (sourced, not run): a display with a
# window manager, and a Wine prefix that is quick to start.
#
# Wine is only quick with a warm prefix: the prefix is made once and kept (about 10 s), the Wine
# server runs persistently and detached from the caller's pipes (a server holding ctest's output
# pipe would make ctest wait for it), and one keeper process keeps Wine's own services alive
# between the test programs. Japanese texts need Japanese fonts under the faces Windows programs
# ask for, or they show as boxes.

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
    local i
    for i in $(seq 50); do [ -s "$fd_file" ] && break; sleep 0.1; done
    export DISPLAY=":$(head -n1 "$fd_file")"
    rm -f "$fd_file"
  fi
  if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
    openbox --sm-disable >/dev/null 2>&1 &
    windows_started_pids+=($!)
    local i
    for i in $(seq 50); do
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
    local gothic face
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
