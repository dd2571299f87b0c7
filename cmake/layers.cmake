# The layers of src/, one library per folder. Each layer's include root, in the build tree,
# holds links to its own files only, named as they are included ("convert/records.hpp"), so a
# header resolves only in the targets that link its layer: an include against the layers'
# direction fails to compile.
set(VANTRELL_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include)

# vantrell_include_root(TARGET PATH... [PRIVATE PATH...]): each PATH (a folder or a file,
# relative to src/) is linked into TARGET's own include root, which TARGET publishes to the
# targets that link it. A PRIVATE path is its library's inside: left out of that root (also when
# it lies in a folder the root holds) and linked into a second one that only TARGET compiles
# with, and TARGET_inside, which its own tests and fuzz targets link; an include of it from any
# layer above fails to compile as an upward one does.
function(vantrell_include_root target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PRIVATE")
    set(root ${VANTRELL_INCLUDE_ROOTS}/${target})
    # Anew at every configure, so that nothing left out of the list stays reachable.
    file(REMOVE_RECURSE ${root})
    foreach(path IN LISTS arg_UNPARSED_ARGUMENTS)
        vantrell_link_into_root(${root} ${path} "${arg_PRIVATE}")
    endforeach()
    target_include_directories(${target} PUBLIC ${root})
    if(arg_PRIVATE)
        set(inside ${VANTRELL_INCLUDE_ROOTS}/${target}.inside)
        file(REMOVE_RECURSE ${inside})
        foreach(path IN LISTS arg_PRIVATE)
            vantrell_link_into_root(${inside} ${path} "")
        endforeach()
        target_include_directories(${target} PRIVATE ${inside})
        add_library(${target}_inside INTERFACE)
        target_include_directories(${target}_inside INTERFACE ${inside})
        target_link_libraries(${target}_inside INTERFACE ${target})
    endif()
endfunction()

# Links src/PATH into ROOT, less the paths of WITHHELD: a folder that holds one of them is linked
# entry by entry (looked at again when its entries change).
function(vantrell_link_into_root root path withheld)
    if(path IN_LIST withheld)
        return()
    endif()
    set(source ${PROJECT_SOURCE_DIR}/src/${path})
    set(holds_withheld FALSE)
    foreach(withheld_path IN LISTS withheld)
        string(FIND "${withheld_path}" "${path}/" at)
        if(at EQUAL 0)
            set(holds_withheld TRUE)
        endif()
    endforeach()
    if(holds_withheld)
        file(MAKE_DIRECTORY ${root}/${path})
        file(GLOB entries CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR}/src
             ${source}/*)
        foreach(entry IN LISTS entries)
            vantrell_link_into_root(${root} ${entry} "${withheld}")
        endforeach()
        return()
    endif()
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${source} ${root}/${path} SYMBOLIC)
endfunction()

# vantrell_refuse_gui(TARGET...): fails the configure when any of TARGETs, or any layer they
# reach, links a window toolkit: the engine and the model must stay usable without a window.
function(vantrell_refuse_gui)
    set(seen)
    set(pending ${ARGN})
    while(pending)
        list(POP_FRONT pending library)
        if(library IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${library})
        get_target_property(links ${library} LINK_LIBRARIES)
        foreach(link IN LISTS links)
            if(link MATCHES "(imgui|glfw|GLFW|GLEW|OpenGL|gtk|GTK)")
                message(FATAL_ERROR "${library} must not link ${link}")
            endif()
            if(link MATCHES "^vantrell_")
                list(APPEND pending ${link})
            endif()
        endforeach()
    endwhile()
endfunction()
