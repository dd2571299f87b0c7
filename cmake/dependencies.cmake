# The libraries the layers link: Debian's packages on Linux, scripts/windows-deps' static builds
# of the same versions for Windows.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(GIF REQUIRED IMPORTED_TARGET libgif)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(LCMS REQUIRED IMPORTED_TARGET lcms2)
if(WIN32)
    # HEIF, AVIF and JPEG XL go through the Imaging Component there.
    pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
    # Static libraries: each names what it needs after it on the link line.
    target_link_libraries(PkgConfig::PNG INTERFACE PkgConfig::ZLIB)
    target_link_libraries(PkgConfig::TIFF INTERFACE PkgConfig::WEBP PkgConfig::JPEG PkgConfig::ZLIB)
    # The static library: no DLL imports in its header.
    target_compile_definitions(PkgConfig::SODIUM INTERFACE SODIUM_STATIC)
else()
    # HTTPS for the updates; WinHTTP serves on Windows.
    pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
    pkg_check_modules(HEIF REQUIRED IMPORTED_TARGET libheif)
    pkg_check_modules(JXL REQUIRED IMPORTED_TARGET libjxl libjxl_threads)
    pkg_check_modules(AVCODEC REQUIRED libavcodec)
    # The engine opens these when it first reads such a picture (dlopen) instead of linking
    # them, and the updates libcurl on their first transfer, so they need their sonames, read
    # here from the libraries the build finds.
    function(read_soname variable library directories)
        find_library(found NAMES ${library} HINTS ${directories} NO_CACHE REQUIRED)
        execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${found} OUTPUT_VARIABLE dump
                        COMMAND_ERROR_IS_FATAL ANY)
        if(NOT dump MATCHES "SONAME +([^ \n]+)")
            message(FATAL_ERROR "${found} names no soname")
        endif()
        set(${variable} ${CMAKE_MATCH_1} PARENT_SCOPE)
    endfunction()
    read_soname(LIBCURL_SONAME curl "${CURL_LIBRARY_DIRS}")
    read_soname(LIBHEIF_SONAME heif "${HEIF_LIBRARY_DIRS}")
    # libheif's HEVC decoder, which the engine also drives itself, with threads of its own.
    read_soname(LIBDE265_SONAME de265 "${HEIF_LIBRARY_DIRS}")
    # A faster HEVC decoder than libde265, handed to libheif in its place.
    read_soname(LIBAVCODEC_SONAME avcodec "${AVCODEC_LIBRARY_DIRS}")
    read_soname(LIBJXL_SONAME jxl "${JXL_LIBRARY_DIRS}")
    read_soname(LIBJXL_THREADS_SONAME jxl_threads "${JXL_LIBRARY_DIRS}")
endif()
if(VANTRELL_GUI)
    pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
    pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
    if(WIN32)
        # opengl32 exports only OpenGL 1.1: GLEW loads the rest.
        pkg_check_modules(GLEW REQUIRED IMPORTED_TARGET glew)
        target_link_libraries(PkgConfig::GLFW INTERFACE gdi32)
        set(IMGUI_BACKEND_SOURCES ${VANTRELL_WINDOWS_DEPS}/share/imgui/backends)
        set(IMGUI_BACKEND_HEADERS ${VANTRELL_WINDOWS_DEPS}/include/imgui/backends)
    else()
        pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
        pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
        pkg_check_modules(ATK REQUIRED atk atk-bridge-2.0)
        pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
        find_package(OpenGL REQUIRED)
        set(IMGUI_BACKEND_SOURCES /usr/share/doc/libimgui-dev/examples/backends
            CACHE PATH "Dear ImGui's backend sources")
        set(IMGUI_BACKEND_HEADERS /usr/include/imgui/backends)
    endif()
endif()
