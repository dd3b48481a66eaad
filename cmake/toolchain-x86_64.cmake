# 64-bit Windows product, built with Debian's posix-thread mingw-w64 compilers.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(LEXARO_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${LEXARO_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LEXARO_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER  ${LEXARO_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${LEXARO_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Test executables run under Wine through the project's pinned environment.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run)
