# The layers of src/, one library per folder. Each layer's include root, in the build tree,
# holds links to its own files only, named as they are included ("convert/records.hpp"), so a
# header resolves only in the targets that link its layer: an include against the layers'
# direction fails to compile.
set(VANTRELL_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include)

# vantrell_include_root(TARGET PATH...): each PATH (a folder or a file, relative to src/) is
# linked into TARGET's own include root, which TARGET publishes to the targets that link it.
function(vantrell_include_root target)
    set(root ${VANTRELL_INCLUDE_ROOTS}/${target})
    # Anew at every configure, so that nothing left out of the list stays reachable.
    file(REMOVE_RECURSE ${root})
    foreach(path IN LISTS ARGN)
        get_filename_component(parent ${root}/${path} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${path} ${root}/${path} SYMBOLIC)
    endforeach()
    target_include_directories(${target} PUBLIC ${root})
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
