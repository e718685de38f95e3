# The test's own Core Audio endpoint for the real Ondravelt.exe under Wine (sourced, not run):
# tests/win32/core_audio_stand_in, an in-process COM server of the device enumerator class, one
# default render device and its peak meter. The tests set the levels (and what fails) in a control
# file beside it and read what the program called in its log.
#
# Wine 8 takes the enumerator's class from HKLM\Software\Classes only (a registration under
# HKCU\Software\Classes is not looked at), so the machine's registration points at the stand-in
# while a test runs and is put back after. The stand-in serves only a program started from its own
# folder; any other program of the prefix that makes an enumerator meanwhile gets Wine's own.
# $folder (the meter's folder) comes from the sourcing script:
# shellcheck disable=SC2154

stand_in_class='HKLM\Software\Classes\CLSID\{BCDE0395-E52F-467C-8E3D-C4579291692E}\InprocServer32'
stand_in_system_server='C:\windows\system32\mmdevapi.dll'
stand_in_seq=0

# Puts the stand-in ($1, the DLL) into $folder and registers it there.
stand_in_install() {
  cp "$1" "$folder/core_audio_stand_in.dll" || return 1
  stand_in_set "levels 0 0"
  wine reg add "$stand_in_class" /ve /d "$(winepath -w "$folder/core_audio_stand_in.dll")" /f >/dev/null 2>&1
}

# Gives the class back to Wine's own server.
stand_in_remove() {
  wine reg add "$stand_in_class" /ve /d "$stand_in_system_server" /f >/dev/null 2>&1
}

# Tells the stand-in what to be from its next call: each argument one line of the control file
# ("levels 0.5 0.2", "hold 3", "reads fail", "endpoint none"); the settings file is watched.
# $stand_in_seq is the new instruction's number.
stand_in_set() {
  stand_in_seq=$((stand_in_seq + 1))
  { echo "seq $stand_in_seq"; echo "watch Ondravelt.ini"; printf '%s\n' "$@"; } >"$folder/core-audio.txt.new"
  mv -f "$folder/core-audio.txt.new" "$folder/core-audio.txt"
}

stand_in_log() { cat "$folder/core-audio.log" 2>/dev/null; }
stand_in_logged() { grep -q -- "$1" "$folder/core-audio.log" 2>/dev/null; }
# The meter has ticked with the current instruction.
stand_in_taken_up() { stand_in_logged "^tick of seq $stand_in_seq:"; }
# The meter waits in its tick after the number of ticks the current instruction's hold allowed.
stand_in_held() { stand_in_logged "^held after [0-9]* ticks of seq $stand_in_seq "; }
