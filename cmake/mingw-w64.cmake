# Cross-builds for 64-bit Windows with Debian's mingw-w64 (the Windows host check). The
# compilers may be given on the command line instead.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KORVA_MINGW_TRIPLET x86_64-w64-mingw32)
if(NOT CMAKE_CXX_COMPILER)
    # The POSIX thread model: std::thread and std::mutex work.
    set(CMAKE_CXX_COMPILER ${KORVA_MINGW_TRIPLET}-g++-posix)
endif()
if(NOT CMAKE_RC_COMPILER)
    set(CMAKE_RC_COMPILER ${KORVA_MINGW_TRIPLET}-windres)
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${KORVA_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
