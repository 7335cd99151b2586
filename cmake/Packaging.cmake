# `cpack` in a build folder. Windows: the zip qlx102-<version>-win64.zip,
# whose one folder qlx102-<version>-win64\ holds the program, its page,
# LEIA-ME.txt and LICENSE.txt, and the installer qlx102-<version>-win64.msi
# with the same files. The deb preset: qlx102_<version>_amd64.deb. Elsewhere
# a zip of what `cmake --install` puts.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME qlx102)
set(CPACK_PACKAGE_VENDOR "${QLX_IDENTITY_NAME}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "concrete-mix calculator for small works")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# Folders made while packing are 0755, whatever the umask of whoever packs
# (Ubuntu gives its users 0002, which Debian's tools reject).
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(QLX_DEB_LAYOUT)
    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The qlx102 authors <${QLX_IDENTITY_EMAIL}>")
    set(CPACK_DEBIAN_PACKAGE_SECTION science)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
    set(CPACK_PACKAGE_DESCRIPTION
        "For one of five nominal concrete mixes (1:2.5:5 to 1:1:2, after the old\n"
        "Brazilian NB-1/60) and a volume in cubic metres, qlx102 works out the\n"
        "cement in kg and 50 kg bags, the dry sand, the gravel and the water the\n"
        "volume takes, and how many filled measuring boxes (padiolas) of sand and\n"
        "gravel that is. It runs in a terminal, asks four questions in Portuguese,\n"
        "and appends a memo of every calculation to mc-qlx101.txt in the working\n"
        "folder. A help page in Portuguese and English is included.")
    string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
elseif(WIN32)
    # The linker strips the program (see the toolchain file); a packager's
    # strip would stamp each staged copy with its own time.
    set(CPACK_STRIP_FILES OFF)
    # Everything in one folder named with the version, so that unpacking the
    # zip anywhere scatters nothing and two versions unpack side by side.
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
    # Beside the zip, the installer, from the same staged files.
    list(APPEND CPACK_GENERATOR External)
    set(CPACK_EXTERNAL_ENABLE_STAGING ON)
    set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/WindowsInstaller.cmake)
    find_program(QLX_WIXL wixl)
    set(CPACK_QLX_WIXL ${QLX_WIXL})
    set(CPACK_QLX_WXS ${PROJECT_SOURCE_DIR}/packaging/windows/qlx102.wxs)
    set(CPACK_QLX_ICON ${PROJECT_SOURCE_DIR}/app/qlx102.ico)
    # The installed programs list's help link: the help page that the help
    # answer opens.
    if(QLX_HELP_HOST)
        set(CPACK_QLX_HELP_LINK "http://${QLX_HELP_HOST}/aj-qlx10.php")
    else()
        set(CPACK_QLX_HELP_LINK "[INSTALLDIR]ajuda.html")
    endif()
endif()
include(CPack)
