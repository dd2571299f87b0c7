# Cross build for 64-bit Windows with Debian's mingw-w64. Programs built here run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triple x86_64-w64-mingw32)
# The posix thread model: std::thread, std::mutex and std::condition_variable need it.
set(CMAKE_C_COMPILER ${mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)

# The static libraries scripts/windows-deps builds: found by find_* and by pkg-config, never the
# host's.
if(NOT VANTRELL_WINDOWS_DEPS AND DEFINED ENV{VANTRELL_WINDOWS_DEPS})
    set(VANTRELL_WINDOWS_DEPS $ENV{VANTRELL_WINDOWS_DEPS})
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VANTRELL_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple} ${VANTRELL_WINDOWS_DEPS})
if(VANTRELL_WINDOWS_DEPS)
    set(ENV{PKG_CONFIG_LIBDIR} ${VANTRELL_WINDOWS_DEPS}/lib/pkgconfig)
    set(ENV{PKG_CONFIG_PATH} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Self-contained executables: no libstdc++, libgcc or winpthread DLL to ship beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Runs the programs built here (tests, test discovery) headless under Wine, in a throwaway
# prefix inside the build folder, with Wine's own chatter and its Mono and Gecko offers off.
set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all DISPLAY=
        WINEDLLOVERRIDES=mscoree,mshtml= wine)
