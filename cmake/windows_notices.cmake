# THIRD-PARTY-NOTICES.txt for the download: the licences of everything linked into the Windows
# programs, as scripts/windows-deps collected them.
set(notices ${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt)
file(WRITE ${notices}
     "Vantrell's programs are linked with the libraries below; their licences follow.\n")
file(GLOB licence_folders LIST_DIRECTORIES true ${VANTRELL_WINDOWS_DEPS}/share/licenses/*)
foreach(folder IN LISTS licence_folders)
    get_filename_component(name ${folder} NAME)
    file(READ ${folder}/copyright text)
    file(APPEND ${notices} "\n======== ${name} ========\n\n${text}")
endforeach()
