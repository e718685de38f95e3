# Settings files of every kind, and where the rules put the dial for each: the cases of the Linux
# fault tests (scripts/test-faults; the Windows tests hold the same cases in tests/desktop/test_windows.py,
# without the Linux-only ones). Sourced; then
#   settings_cases_for linux|windows WIDTH HEIGHT   fills settings_cases for one monitor of that size
#   write_settings_case TEXT EOL FILE               writes a case's file (nothing for "-")
#
# The rules: the first [mainform] section and its first "top"/"left" key count (names in any
# case); blanks around a value and one pair of quotes go; a value is cut to 2047 characters; an
# integer is decimal with leading spaces and a sign, or hexadecimal after "$", "x" or "0x" (the
# latter only with digits after it), within 32 bits; anything else is 100; then a dial crossing the
# right or bottom edge goes to 100, and one whose centre is on no monitor goes to (100, 100).
#
# A case: name | the file's text: a function, a printf format written with \n, or - for no file |
# where the dial starts (left top) | a check of the file the exit writes besides the position
# (a function; Linux only, where the program writes the file itself) | line ends: the platform's
# own when empty, else lf or crlf.
# settings_cases is for the sourcing script, which sets $ini and $settings_original for the checks:
# shellcheck disable=SC2034,SC2154

settings_cases_for() {
  local platform=$1 width=$2 height=$3
  local fit_x=$((width - 100)) fit_y=$((height - 100))
  settings_eol=lf
  [ "$platform" = windows ] && settings_eol=crlf
  settings_nl=$'\n'
  [ "$settings_eol" = crlf ] && settings_nl=$'\r\n'
  settings_cases=(
    "missing|-|100 100||"
    "empty|''|100 100||"
    "binary garbage, then a section|binary_garbage|420 310|kept_garbage|"
    "10 MB of lines before the section|ten_mb_file|430 320|same_size_roughly|"
    "99999999999|'[mainform]\ntop=99999999999\nleft=350\n'|350 100||"
    "'0x' and '0x1F4'|'[mainform]\ntop=0x1F4\nleft=0x\n'|100 500||"
    "'-', '\$' and '\$1C2'|'[mainform]\ntop=-\nleft=\$1C2\nx=\$\n[x]\n'|450 100||"
    "'\$' alone|'[mainform]\ntop=\$\nleft=460\n'|460 100||"
    "'  42' quoted, blanks around a value|'[mainform]\ntop=   142   \nleft=\"  42\"\n'|42 142||"
    "'42 ' quoted|'[mainform]\ntop=242\nleft=\"42 \"\n'|100 242||"
    "duplicated sections and keys|'[mainform]\ntop=210\nTOP=999\n[other]\nleft=5\n[MainForm]\nleft=700\n'|100 210|second_section_kept|"
    "LF line ends, upper-case names|'[MAINFORM]\nTop=270\nLEFT=470\n'|470 270||lf"
    "a UTF-8 byte order mark|'\xef\xbb\xbf[mainform]\ntop=280\nleft=480\n'|480 280|one_bom|"
    "the last place that fits|'[mainform]\ntop=$fit_y\nleft=$fit_x\n'|$fit_x $fit_y||"
    "one pixel further|'[mainform]\ntop=$((fit_y + 1))\nleft=$((fit_x + 1))\n'|100 100||"
    "left of the only monitor|'[mainform]\ntop=200\nleft=-500\n'|100 100||"
    "above the only monitor|'[mainform]\ntop=-400\nleft=300\n'|100 100||"
    "half off the monitor, centre on it|'[mainform]\ntop=300\nleft=-40\n'|-40 300||"
    "a value longer than the 2047 characters read|long_zeros|0 340||"
  )
  # Where the program reads and writes the file itself; on Windows the system's reader does, and
  # every file there has CRLF line ends anyway.
  [ "$platform" = linux ] && settings_cases+=(
    "a 10 MB value|ten_mb_value|100 320||"
    "CRLF line ends|'[mainform]\ntop=260\nleft=460\n'|460 260|all_crlf|crlf"
  )
  return 0
}

write_settings_case() {
  local text=$1 eol=${2:-$settings_eol} file=$3
  [ "$text" = - ] && return 0
  mkdir -p "$(dirname "$file")"
  if declare -F "$text" >/dev/null; then
    settings_nl=$'\n'
    [ "$eol" = crlf ] && settings_nl=$'\r\n'
    "$text" >"$file"
    return
  fi
  [ "$eol" = crlf ] && text=${text//\\n/\\r\\n}
  eval "printf $text" >"$file"
}

# Bytes that are no ini text: NULs, CRs, brackets and '=' among them, the same every run.
garbage() {
  awk -v n="$1" 'BEGIN { srand(6); for (i = 0; i < n; i++) printf "%c", int(rand() * 256) }' LC_ALL=C
}
binary_garbage() { garbage 65536; printf '%s' "${settings_nl}[mainform]${settings_nl}top=310${settings_nl}left=420$settings_nl"; }
ten_mb_file() {
  awk -v nl="$settings_nl" 'BEGIN { line = "; ballast " sprintf("%090d", 0); for (i = 0; i < 104858; i++) printf "%s%s", line, nl }'
  printf '%s' "[mainform]${settings_nl}top=320${settings_nl}left=430$settings_nl"
}
ten_mb_value() { printf '[mainform]\ntop=320\nleft='; head -c 10485760 /dev/zero | tr '\0' 7; printf '\n'; }
long_zeros() {
  printf '%s' "[mainform]${settings_nl}top=340${settings_nl}left="; head -c 3000 /dev/zero | tr '\0' 0; printf '%s' "500$settings_nl"
}

# Checks of the written file $ini against the one the case wrote, $settings_original.
kept_garbage() { cmp -s -n 65536 "$ini" "$settings_original"; }
same_size_roughly() { [ $(($(stat -c %s "$ini") - $(stat -c %s "$settings_original"))) -lt 64 ]; }
second_section_kept() { grep -q '^left=700$' "$ini" && grep -q '^TOP=999$' "$ini"; }
all_crlf() { [ "$(grep -c $'\r$' "$ini")" -eq "$(wc -l <"$ini")" ]; }
one_bom() { [ "$(head -c 3 "$ini" | od -An -tx1 | tr -d ' ')" = efbbbf ] && [ "$(grep -c $'\xef\xbb\xbf' "$ini")" -eq 1 ]; }
