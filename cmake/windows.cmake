# The cross build for Windows (cmake/toolchains/x86_64-w64-mingw32.cmake).
message(STATUS "VANTRELL_WINDOWS_DEPS=${VANTRELL_WINDOWS_DEPS}")
message(STATUS "CMAKE_CROSSCOMPILING_EMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}")
if(NOT VANTRELL_WINDOWS_DEPS)
    message(FATAL_ERROR "The Windows build needs -DVANTRELL_WINDOWS_DEPS=$(scripts/windows-deps)")
endif()
if(VANTRELL_SANITIZE OR VANTRELL_TSAN OR VANTRELL_FUZZ)
    message(FATAL_ERROR "The sanitizers and the fuzz targets are for the Linux build")
endif()
# Every program in one folder: the tests find the programs and the probes beside them.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# Unicode entry points only, nothing of the ANSI code page; Windows 10 and later.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
