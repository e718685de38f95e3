# A throwaway desktop for running the meter where there is no display: Xvfb, a window manager and
# a tray on a session bus of their own, and a private PulseAudio server whose default sink is a
# null sink. Sourced by scripts/run and the bash stages; everything it starts is stopped by
# vd_stop (install it as a trap).
#   vd_start_display; vd_start_sound; vd_play_tone 0.5 0.2; ...; vd_stop
# $ONDRAVELT_DESKTOP picks the desktop: "openbox" (the default: openbox and a trayer tray, which
# embeds XEmbed icons only) or "xfce" (xfwm4 and xfce4-panel, whose notification area shows
# StatusNotifierItems and XEmbed icons alike) or "i3" (the tiling i3, and i3bar, whose tray embeds
# XEmbed icons only).

vd_dir=$(mktemp -d "${TMPDIR:-/tmp}/ondravelt-desktop.XXXXXX")
vd_desktop=${ONDRAVELT_DESKTOP:-openbox}
vd_pids=()
# Stopped by a signal too (a CI timeout, Ctrl+C), the desktop goes away with the script.
trap vd_stop EXIT
trap 'exit 130' INT TERM HUP

vd_log() { printf '%s\n' "$*" >&2; }

# Waits until the command succeeds; gives up after $1 seconds.
vd_wait_for() {
  local timeout=$1; shift
  local end=$((SECONDS + timeout))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.1
  done
}

vd_start_display() {
  local size=${1:-1024x768x24}
  case $vd_desktop in
    openbox | xfce | i3) ;;
    *) vd_log "unknown desktop '$vd_desktop' (openbox, xfce or i3)"; return 1 ;;
  esac
  exec {vd_fd}>"$vd_dir/display"
  Xvfb -displayfd "$vd_fd" -screen 0 "$size" -nolisten tcp -noreset >"$vd_dir/xvfb.log" 2>&1 &
  vd_pids+=($!)
  exec {vd_fd}>&-
  vd_wait_for 15 test -s "$vd_dir/display" || { vd_log "Xvfb did not start"; return 1; }
  DISPLAY=":$(head -n1 "$vd_dir/display")"
  export DISPLAY
  unset WAYLAND_DISPLAY

  vd_start_session_bus || return 1
  if [ "$vd_desktop" = xfce ]; then
    vd_start_xfconf || return 1
    # The compositor stays off: xfwm4 would draw shadows onto what the tests read off screenshots.
    env NO_AT_BRIDGE=1 xfwm4 --compositor=off --sm-client-disable >"$vd_dir/xfwm4.log" 2>&1 &
  elif [ "$vd_desktop" = i3 ]; then
    vd_start_i3
  else
    openbox --sm-disable >"$vd_dir/openbox.log" 2>&1 &
  fi
  vd_pids+=($!)
  vd_wait_for 15 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
    { vd_log "the window manager did not start"; return 1; }

  vd_start_tray
}

# A session bus that starts no services: a tray host on the caller's own bus (a real desktop's)
# must not take the meter's icon, and nothing runs that vd_stop would not end.
vd_start_session_bus() {
  cat >"$vd_dir/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$vd_dir/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
  dbus-daemon --config-file="$vd_dir/bus.conf" --nofork --nopidfile >"$vd_dir/dbus.log" 2>&1 &
  vd_pids+=($!)
  vd_wait_for 10 test -S "$vd_dir/bus" || { vd_log "dbus-daemon did not start"; return 1; }
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$vd_dir/bus"
}

# i3 as it comes, with one bar along the top whose tray holds the icons. The bar is started by
# vd_start_tray, not by i3 (which runs "true" in its place), so that the tray can be quit and
# started again as the others are.
vd_start_i3() {
  cat >"$vd_dir/i3.conf" <<EOF
# i3 config file (v4)
font pango:monospace 8
bar {
  id meter-bar
  position top
  i3bar_command true
}
EOF
  i3 -c "$vd_dir/i3.conf" >"$vd_dir/i3.log" 2>&1 &
}

vd_bus_has() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}

# Xfce's settings daemon, holding a panel along the top of the screen whose notification area
# sits at its right end, where trayer's does.
vd_start_xfconf() {
  local channels="$vd_dir/xfce/xfce4/xfconf/xfce-perchannel-xml" xfconfd
  xfconfd=$(ls /usr/lib/*/xfce4/xfconf/xfconfd 2>/dev/null | head -n1)
  [ -n "$xfconfd" ] || { vd_log "no xfconfd"; return 1; }
  mkdir -p "$channels"
  cat >"$channels/xfce4-panel.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="24"/>
      <property name="icon-size" type="uint" value="16"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-2" type="string" value="systray">
      <property name="square-icons" type="bool" value="true"/>
    </property>
  </property>
</channel>
EOF
  env XDG_CONFIG_HOME="$vd_dir/xfce" "$xfconfd" >"$vd_dir/xfconfd.log" 2>&1 &
  vd_pids+=($!)
  vd_wait_for 10 vd_bus_has org.xfce.Xfconf || { vd_log "xfconfd did not start"; return 1; }
}

# xfce4-panel is up once its notification area has registered with the panel's own watcher.
vd_panel_ready() {
  dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
    string:IsStatusNotifierHostRegistered 2>/dev/null | grep -q 'boolean true'
}

vd_start_tray() {
  if [ "$vd_desktop" = xfce ]; then
    env XDG_CONFIG_HOME="$vd_dir/xfce" NO_AT_BRIDGE=1 xfce4-panel >>"$vd_dir/xfce4-panel.log" 2>&1 &
    vd_tray_pid=$!
    vd_pids+=("$vd_tray_pid")
    vd_wait_for 15 vd_panel_ready || { vd_log "xfce4-panel did not start"; return 1; }
    return
  fi
  if [ "$vd_desktop" = i3 ]; then
    i3bar --bar_id=meter-bar --socket="$(i3 --get-socketpath)" >>"$vd_dir/i3bar.log" 2>&1 &
    vd_tray_pid=$!
    vd_pids+=("$vd_tray_pid")
    vd_wait_for 15 xdotool search --class '^i3bar$' || { vd_log "i3bar did not start"; return 1; }
    return
  fi
  trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
         --SetPartialStrut true --transparent false --tint 0xd8d8d8 >"$vd_dir/trayer.log" 2>&1 &
  vd_tray_pid=$!
  vd_pids+=("$vd_tray_pid")
  vd_wait_for 15 xdotool search --name '^panel$' || { vd_log "trayer did not start"; return 1; }
}

vd_tray_gone() {
  if [ "$vd_desktop" = i3 ]; then
    ! xdotool search --class '^i3bar$' >/dev/null
  elif [ "$vd_desktop" = xfce ]; then
    ! vd_bus_has org.kde.StatusNotifierWatcher &&
      ! xdotool search --all --onlyvisible --pid "$vd_tray_pid" --class '^xfce4-panel$' >/dev/null
  else
    ! xdotool search --name '^panel$' >/dev/null
  fi
}

# Quits the tray, as a user quitting the panel would: the desktop has none until vd_start_tray.
vd_stop_tray() {
  kill "$vd_tray_pid" 2>/dev/null
  wait "$vd_tray_pid" 2>/dev/null
  vd_wait_for 5 vd_tray_gone || { vd_log "the tray did not quit"; return 1; }
}

vd_start_sound() {
  export XDG_RUNTIME_DIR="$vd_dir/run"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  export PULSE_SERVER="unix:$vd_dir/pulse.sock"
  # -n: none of the usual modules (no hardware, no network); just the socket and one null sink.
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
      --log-target=file:"$vd_dir/pulse.log" \
      -L "module-native-protocol-unix socket=$vd_dir/pulse.sock auth-anonymous=1" \
      -L "module-null-sink sink_name=meter_test format=float32le rate=48000 channels=2" \
      >"$vd_dir/pulse.out" 2>&1 &
  vd_pids+=($!)
  vd_wait_for 15 pactl info || { vd_log "PulseAudio did not start"; cat "$vd_dir/pulse.out" >&2; return 1; }
  pactl set-default-sink meter_test
}

# PipeWire with WirePlumber and its pulse server, as current desktops ship them, on a runtime
# folder and a session bus of their own (no systemd), with a null sink as the default: the
# alternative to vd_start_sound. pactl and the meter reach it through PULSE_SERVER. Its processes
# are also in vd_pipewire_pids (vd_stop_pipewire ends them), pipewire-pulse's in
# vd_pipewire_pulse_pid, its logs in $vd_dir/pipewire.
vd_pipewire_pids=()
# shellcheck disable=SC2034  # for the sourcing script
vd_pipewire_pulse_pid=""
vd_start_pipewire() {
  local pw="$vd_dir/pipewire"
  mkdir -p -m 700 "$pw/run" "$pw/config" "$pw/state"
  export XDG_RUNTIME_DIR="$pw/run"
  export PULSE_SERVER="unix:$pw/run/pulse/native"
  local env=(env XDG_CONFIG_HOME="$pw/config" XDG_STATE_HOME="$pw/state"
             DBUS_SESSION_BUS_ADDRESS="unix:path=$pw/bus")
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$pw/bus" >"$pw/dbus.log" 2>&1 &
  vd_pids+=($!); vd_pipewire_pids+=($!)
  vd_wait_for 10 test -S "$pw/bus" || { vd_log "dbus-daemon did not start"; return 1; }
  "${env[@]}" pipewire >"$pw/pipewire.log" 2>&1 &
  vd_pids+=($!); vd_pipewire_pids+=($!)
  vd_wait_for 10 test -S "$pw/run/pipewire-0" || { vd_log "pipewire did not start"; return 1; }
  "${env[@]}" wireplumber >"$pw/wireplumber.log" 2>&1 &
  vd_pids+=($!); vd_pipewire_pids+=($!)
  "${env[@]}" pipewire-pulse >"$pw/pipewire-pulse.log" 2>&1 &
  # shellcheck disable=SC2034  # for the sourcing script
  vd_pipewire_pulse_pid=$!
  vd_pids+=($!); vd_pipewire_pids+=($!)
  vd_wait_for 15 pactl info || { vd_log "pipewire-pulse did not start"; return 1; }
  vd_add_sink meter_test "format=float32le rate=48000 channels=2" || return 1
  pactl set-default-sink meter_test
}

vd_stop_pipewire() {
  local i
  for ((i = ${#vd_pipewire_pids[@]} - 1; i >= 0; i--)); do kill "${vd_pipewire_pids[i]}" 2>/dev/null; done
  for ((i = ${#vd_pipewire_pids[@]} - 1; i >= 0; i--)); do wait "${vd_pipewire_pids[i]}" 2>/dev/null; done
  vd_pipewire_pids=()
}

# A null sink on whichever server runs; "$2" holds its module arguments.
vd_add_sink() {
  local name=$1 args=$2
  # shellcheck disable=SC2086
  pactl load-module module-null-sink sink_name="$name" $args >/dev/null || return 1
  vd_wait_for 10 sh -c "pactl list short sinks | grep -q '[[:space:]]${name}[[:space:]]'" ||
    { vd_log "no sink $name"; return 1; }
}

# A 1 kHz sine, left and right peak amplitudes as given, for an hour (or until vd_stop).
vd_play_tone() {
  local left=$1 right=$2
  ( sox -q -n -r 48000 -c 2 -e floating-point -b 32 -t raw - synth 3600 sine 1000 sine 1000 \
        remix 1v"$left" 2v"$right" |
    pacat --raw --format=float32le --rate=48000 --channels=2 --device=meter_test
  ) >"$vd_dir/tone.log" 2>&1 &
  vd_pids+=($!)
  vd_wait_for 10 sh -c 'pactl list short sink-inputs | grep -q .' || { vd_log "the tone did not start"; return 1; }
}

# Two monitors side by side on the one Xvfb screen, "left" and "right", each half the screen's
# width and $1 pixels high (all of it by default), as RandR monitors: Qt makes a screen of each.
vd_split_monitors() {
  local w h
  read -r w h <<<"$(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[1], d[2]}')"
  h=${1:-$h}
  xrandr --setmonitor left "$((w / 2))/212x$h/159+0+0" screen >/dev/null &&
    xrandr --setmonitor right "$((w / 2))/212x$h/159+$((w / 2))+0" none >/dev/null || return 1
  vd_wait_for 5 sh -c 'xrandr --listmonitors | grep -q "^Monitors: 2"' || { vd_log "no second monitor"; return 1; }
}

# kwin_x11 takes over from the running window manager (which ends itself); it composites.
vd_start_kwin() {
  # It wants a session bus; the desktop may have none of its own.
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    dbus-daemon --session --nofork --nopidfile --address="unix:path=$vd_dir/kwin-bus" >"$vd_dir/kwin-bus.log" 2>&1 &
    vd_pids+=($!)
    vd_wait_for 10 test -S "$vd_dir/kwin-bus" || { vd_log "dbus-daemon did not start"; return 1; }
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$vd_dir/kwin-bus"
  fi
  kwin_x11 --replace >"$vd_dir/kwin.log" 2>&1 &
  vd_pids+=($!)
  vd_wait_for 20 sh -c 'xprop -id "$(xprop -root _NET_SUPPORTING_WM_CHECK | sed "s/.*# //")" _NET_WM_NAME | grep -q KWin' ||
    { vd_log "kwin_x11 did not start"; return 1; }
  # It composites a moment after it manages windows; a program started before then sees no compositor.
  vd_wait_for 20 sh -c 'dbus-send --session --print-reply --dest=org.kde.KWin /Compositor \
      org.freedesktop.DBus.Properties.Get string:org.kde.kwin.Compositing string:active | grep -q "boolean true"' ||
    { vd_log "kwin_x11 does not composite"; return 1; }
}

# weston on its headless backend with XWayland, whose window manager composites every X window
# onto a desktop of colour $1 (#RRGGBB). Sets DISPLAY to XWayland's and WAYLAND_DISPLAY to weston's
# socket (weston-screenshooter reads the screen through it); the caller restores DISPLAY after
# vd_stop_weston. xdotool's input crashes XWayland: search and read windows only.
vd_weston_pid=""
vd_start_weston() {
  local colour=${1:-#3a6ea5} size=${2:-1024x768} wd="$vd_dir/weston"
  mkdir -p -m 700 "$wd"
  printf '[core]\nxwayland=true\n[shell]\nbackground-color=0xff%s\npanel-position=none\n' "${colour#\#}" >"$wd/weston.ini"
  # --debug: the screenshooter is only offered to clients then.
  XDG_RUNTIME_DIR="$wd" weston --backend=headless-backend.so --use-pixman --width="${size%x*}" \
    --height="${size#*x}" --socket=wayland-meter --config="$wd/weston.ini" --xwayland --debug >"$wd/weston.log" 2>&1 &
  vd_weston_pid=$!
  vd_pids+=("$vd_weston_pid")
  vd_wait_for 15 grep -q 'xserver listening on display' "$wd/weston.log" || { vd_log "weston did not start"; return 1; }
  DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$wd/weston.log" | head -n1)
  export DISPLAY WAYLAND_DISPLAY="$wd/wayland-meter"
  # XWayland starts on the first client.
  vd_wait_for 15 xprop -root _NET_SUPPORTING_WM_CHECK || { vd_log "XWayland did not start"; return 1; }
}

# A screenshot of weston's output, as PNG at $1.
vd_weston_screenshot() {
  local shot
  rm -f "$vd_dir"/weston/wayland-screenshot-*.png
  (cd "$vd_dir/weston" && XDG_RUNTIME_DIR="$vd_dir/weston" weston-screenshooter) >/dev/null 2>&1 || return 1
  shot=$(ls "$vd_dir"/weston/wayland-screenshot-*.png 2>/dev/null | head -n1)
  [ -n "$shot" ] && mv "$shot" "$1"
}

vd_stop_weston() {
  [ -n "$vd_weston_pid" ] || return 0
  pkill -TERM -P "$vd_weston_pid" 2>/dev/null
  kill "$vd_weston_pid" 2>/dev/null
  wait "$vd_weston_pid" 2>/dev/null
  vd_weston_pid=""
  unset WAYLAND_DISPLAY
}

vd_stop() {
  local i
  # Runs as an EXIT trap, also in scripts with errexit: a process with no children, or one that
  # has already gone, must not end the clean-up half-way and leave the rest running.
  for ((i = ${#vd_pids[@]} - 1; i >= 0; i--)); do
    pkill -TERM -P "${vd_pids[i]}" 2>/dev/null || true
    kill "${vd_pids[i]}" 2>/dev/null || true
  done
  for ((i = ${#vd_pids[@]} - 1; i >= 0; i--)); do
    wait "${vd_pids[i]}" 2>/dev/null || true
  done
  vd_pids=()
  rm -rf "$vd_dir"
}
