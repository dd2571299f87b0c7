# ccache in front of the compilers, for every flavour, with its cache outside the clone beside
# the Windows libraries' ($VANTRELL_CACHE, else $XDG_CACHE_HOME/vantrell, else
# ~/.cache/vantrell). Paths inside the source tree are hashed relative to it, so that another
# clone of the same tree compiles almost nothing.
option(VANTRELL_CCACHE "Compile through ccache when it is installed" ON)
if(VANTRELL_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    find_program(CCACHE_PROGRAM ccache)
    if(CCACHE_PROGRAM)
        if(DEFINED ENV{VANTRELL_CACHE})
            set(cache_root $ENV{VANTRELL_CACHE})
        elseif(DEFINED ENV{XDG_CACHE_HOME})
            set(cache_root $ENV{XDG_CACHE_HOME}/vantrell)
        else()
            set(cache_root $ENV{HOME}/.cache/vantrell)
        endif()
        set(launcher env CCACHE_DIR=${cache_root}/ccache CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
            CCACHE_NOHASHDIR=true CCACHE_MAXSIZE=8G ${CCACHE_PROGRAM})
        set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
        set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
        message(STATUS "Compiler cache: ${cache_root}/ccache")
    endif()
endif()
