# Runs the Linux program with --help, --version and arguments it must refuse, and checks what it
# prints, its exit status, that it opened no display and left the settings folder alone, and that
# the help text and the man page name every environment variable the sources read.
# Run as: cmake -DPROGRAM=... -DVERSION=... -DSOURCES=... -DMANPAGE=... -DWORK=... -P check_command_line.cmake
cmake_minimum_required(VERSION 3.20)

set(home ${WORK}/home)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${home})
set(problems "")

# No DISPLAY: a program that tried to open a window would fail here instead of printing.
function(run_program)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY HOME=${home}
            XDG_CONFIG_HOME=${home}/.config ${PROGRAM} ${ARGN}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 20)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
  set(status "${status}" PARENT_SCOPE)
endfunction()

function(problem text)
  set(problems "${problems}\n  ${text}" PARENT_SCOPE)
endfunction()

run_program(--version)
if(NOT status EQUAL 0 OR NOT out MATCHES "^ondravelt ${VERSION}\n" OR NOT err STREQUAL "")
  problem("--version: status ${status}, printed '${out}', on stderr '${err}'")
endif()

foreach(option --help -h)
  run_program(${option})
  if(NOT status EQUAL 0 OR NOT out MATCHES "^Usage: ondravelt " OR NOT err STREQUAL "")
    problem("${option}: status ${status}, printed '${out}', on stderr '${err}'")
  endif()
endforeach()
set(help "${out}")

# Each case: the arguments, then the one the message must name (the first that is not an option).
foreach(case "--bogus|--bogus" "--version,--bogus|--bogus" "-display,:0|-display" "file.ini|file.ini")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 arguments)
  list(GET case 1 refused)
  string(REPLACE "," ";" arguments "${arguments}")
  run_program(${arguments})
  string(FIND "${err}" "'${refused}'" named)
  if(NOT status EQUAL 2 OR NOT out STREQUAL "" OR named EQUAL -1)
    problem("'${arguments}': status ${status} (2 expected), printed '${out}', on stderr '${err}'")
  endif()
endforeach()

file(GLOB_RECURSE left RELATIVE ${home} ${home}/*)
if(left)
  problem("the runs left files in their home: ${left}")
endif()

# Every variable the program's own code reads.
file(GLOB_RECURSE sources ${SOURCES}/app/*.cpp ${SOURCES}/toolkit/*.cpp ${SOURCES}/toolkit/*.h ${SOURCES}/audio/*.cpp
     ${SOURCES}/diagnostics/*.cpp ${SOURCES}/settings/*.cpp ${SOURCES}/shell/*.cpp ${SOURCES}/help/*.cpp
     ${SOURCES}/meter/*.cpp)
list(FILTER sources EXCLUDE REGEX "/(windows|win32|headless|coreaudio|scripted)/")
set(variables "")
foreach(source IN LISTS sources)
  file(STRINGS ${source} lines REGEX "(getenv|qgetenv|qEnvironmentVariable[A-Za-z]*)\\(\"")
  foreach(line IN LISTS lines)
    string(REGEX MATCHALL "(getenv|qgetenv|qEnvironmentVariable[A-Za-z]*)\\(\"[A-Za-z0-9_]+\"" calls "${line}")
    foreach(call IN LISTS calls)
      string(REGEX REPLACE ".*\\(\"" "" name "${call}")
      string(REGEX REPLACE "\"$" "" name "${name}")
      list(APPEND variables ${name})
    endforeach()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES variables)
if(NOT "ONDRAVELT_LEVEL_TRACE" IN_LIST variables)
  problem("the source scan found no getenv calls (found: '${variables}')")
endif()
file(READ ${MANPAGE} manpage)
foreach(name IN LISTS variables)
  # As a word of its own: HOME inside XDG_CONFIG_HOME does not count.
  set(word "(^|[^A-Za-z0-9_])${name}([^A-Za-z0-9_]|$)")
  if(NOT help MATCHES "${word}")
    problem("--help does not name ${name}")
  endif()
  if(NOT manpage MATCHES "${word}")
    problem("the man page does not name ${name}")
  endif()
endforeach()

if(problems)
  message(FATAL_ERROR "${problems}")
endif()
message(STATUS "checked --help, --version, refused arguments and the variables ${variables}")
