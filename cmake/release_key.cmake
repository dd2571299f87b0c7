# The minisign public key (the key line of packaging/update-public.key) that every update
# package's signature must match; a release built with a mangled key could never update again.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/update-public.key update_key_lines REGEX "^RW")
set(VANTRELL_UPDATE_PUBLIC_KEY "${update_key_lines}" CACHE STRING
    "The minisign public key (base64 key line) update packages are signed with")
string(LENGTH "${VANTRELL_UPDATE_PUBLIC_KEY}" update_key_length)
if(NOT VANTRELL_UPDATE_PUBLIC_KEY MATCHES "^RW[A-Za-z0-9+/]+$" OR NOT update_key_length EQUAL 56)
    message(FATAL_ERROR "VANTRELL_UPDATE_PUBLIC_KEY is not a minisign public key line")
endif()
