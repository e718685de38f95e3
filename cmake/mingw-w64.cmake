# Cross build of the Windows program with MinGW-w64 (the posix thread model, which std::thread and
# friends need). Usage: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ONDRAVELT_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ONDRAVELT_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ONDRAVELT_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ONDRAVELT_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP ${ONDRAVELT_MINGW_PREFIX}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${ONDRAVELT_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test executables run under Wine. A warm prefix and a running wineserver make each start quick;
# scripts/test-windows prepares both (tests/desktop/harness/wine.py).
find_program(ONDRAVELT_WINE NAMES wine64 wine)
if(ONDRAVELT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ONDRAVELT_WINE})
endif()
