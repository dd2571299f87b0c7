# Warnings, and the instrumented flavours: AddressSanitizer with UndefinedBehaviorSanitizer,
# ThreadSanitizer, and the libFuzzer build.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
if(VANTRELL_WERROR)
    add_compile_options(-Werror)
endif()

if(VANTRELL_SANITIZE)
    # On optimised code GCC 12's flow analysis reads ASan's instrumentation as possibly
    # uninitialised values inside the standard library (std::regex, std::function): no warning
    # it gives there is ours.
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                        -fno-omit-frame-pointer -Wno-maybe-uninitialized)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

if(VANTRELL_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

if(VANTRELL_SANITIZE OR VANTRELL_TSAN)
    # Line tables are all the sanitizers' reports read; without the rest of the debugging
    # information the objects are a third of the size, and the compiler cache and the linker
    # move a third of the bytes.
    add_compile_options(-g1)
endif()

if(VANTRELL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR VANTRELL_GUI OR VANTRELL_TESTS)
        message(FATAL_ERROR "The fuzz targets build with clang, without the window and the tests")
    endif()
    # Coverage for libFuzzer and the sanitizers in every file of ours; only the targets link the
    # fuzzer's main. libstdc++ 12's <expected> needs newer concepts than clang 16 has: libc++.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                        -fno-omit-frame-pointer $<$<COMPILE_LANGUAGE:CXX>:-stdlib=libc++>)
    add_link_options(-fsanitize=address,undefined -stdlib=libc++)
endif()
