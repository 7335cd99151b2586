# The help page, the man pages, the installed README and the licence. The
# page is placed in the build tree where the program looks for it, so a
# program run from the build finds its page as an installed one does: beside
# the program on Windows, ../share/doc/qlx102 from the program's folder
# elsewhere.
set(QLX_HELP_PAGE ${PROJECT_SOURCE_DIR}/docs/ajuda.html)
if(WIN32)
    set(QLX_BUILD_PAGE_FOLDER ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
else()
    set(QLX_BUILD_PAGE_FOLDER ${CMAKE_BINARY_DIR}/share/doc/qlx102)
endif()
add_custom_command(
    OUTPUT ${QLX_BUILD_PAGE_FOLDER}/ajuda.html
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QLX_BUILD_PAGE_FOLDER}
    COMMAND ${CMAKE_COMMAND} -E copy ${QLX_HELP_PAGE} ${QLX_BUILD_PAGE_FOLDER}/ajuda.html
    DEPENDS ${QLX_HELP_PAGE}
    COMMENT "Help page beside the program")
add_custom_target(help_page ALL DEPENDS ${QLX_BUILD_PAGE_FOLDER}/ajuda.html)

# The man pages name the installed help page, under the install prefix the
# build is configured with; roff takes '-' as a hyphen unless escaped.
string(REPLACE "\\" "\\e" QLX_MAN_HELP_PAGE "${CMAKE_INSTALL_PREFIX}/share/doc/qlx102/ajuda.html")
string(REPLACE "-" "\\-" QLX_MAN_HELP_PAGE "${QLX_MAN_HELP_PAGE}")
set(QLX_MAN_PAGES)
set(QLX_MAN_FOLDERS man1 pt_BR/man1)
foreach(folder IN ITEMS . pt_BR)
    set(page ${CMAKE_BINARY_DIR}/man/${folder}/qlx102.1)
    configure_file(${PROJECT_SOURCE_DIR}/docs/man/${folder}/qlx102.1.in ${page} @ONLY)
    list(APPEND QLX_MAN_PAGES ${page})
endforeach()

# The README of an installed program, for the person who installed it (not
# the developers' README.md): it names the installed help page.
if(NOT WIN32)
    set(QLX_INSTALLED_DOC_FOLDER "${CMAKE_INSTALL_PREFIX}/share/doc/qlx102")
    set(QLX_INSTALLED_HELP_PAGE "${QLX_INSTALLED_DOC_FOLDER}/ajuda.html")
    set(QLX_INSTALLED_README ${CMAKE_BINARY_DIR}/doc/README)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/unix/README.in ${QLX_INSTALLED_README} @ONLY)
endif()

# The job file's format and an example job, for `qlx102 --obra`.
set(QLX_JOB_DOCUMENTS ${PROJECT_SOURCE_DIR}/docs/obra.md ${PROJECT_SOURCE_DIR}/docs/exemplo-obra.json)

if(WIN32)
    # Notepad of older Windows shows only CR LF line ends.
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/LEIA-ME.txt
                   ${CMAKE_BINARY_DIR}/zip/LEIA-ME.txt @ONLY NEWLINE_STYLE CRLF)
    # The licence, then the notice of the JSON library the program is built with.
    file(READ ${PROJECT_SOURCE_DIR}/LICENSE QLX_LICENCE_TEXT)
    file(READ ${PROJECT_SOURCE_DIR}/packaging/third_party/nlohmann-json.txt QLX_JSON_NOTICE)
    file(WRITE ${CMAKE_BINARY_DIR}/zip/LICENSE.in "${QLX_LICENCE_TEXT}\n\n${QLX_JSON_NOTICE}")
    configure_file(${CMAKE_BINARY_DIR}/zip/LICENSE.in ${CMAKE_BINARY_DIR}/zip/LICENSE.txt
                   @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${QLX_HELP_PAGE} ${CMAKE_BINARY_DIR}/zip/LEIA-ME.txt
                  ${CMAKE_BINARY_DIR}/zip/LICENSE.txt DESTINATION .)
elseif(QLX_DEB_LAYOUT)
    # Debian's layout: man pages and changelog compressed for good (gzip -9n
    # keeps no name or time, so the package is the same on every build), the
    # licence as the copyright file.
    find_program(QLX_GZIP gzip REQUIRED)
    set(compressed)
    foreach(page folder IN ZIP_LISTS QLX_MAN_PAGES QLX_MAN_FOLDERS)
        set(out ${CMAKE_BINARY_DIR}/deb/${folder}/qlx102.1.gz)
        add_custom_command(OUTPUT ${out}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/deb/${folder}
            COMMAND ${QLX_GZIP} -9nc ${page} > ${out}
            DEPENDS ${page} VERBATIM)
        install(FILES ${out} DESTINATION share/man/${folder})
        list(APPEND compressed ${out})
    endforeach()
    set(changelog ${CMAKE_BINARY_DIR}/deb/changelog.gz)
    add_custom_command(OUTPUT ${changelog}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/deb
        COMMAND ${QLX_GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/debian/changelog > ${changelog}
        DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog VERBATIM)
    add_custom_target(deb_documents ALL DEPENDS ${compressed} ${changelog})
    install(FILES ${QLX_HELP_PAGE} ${QLX_INSTALLED_README} ${changelog}
                  ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${QLX_JOB_DOCUMENTS}
            DESTINATION share/doc/qlx102)
else()
    foreach(page folder IN ZIP_LISTS QLX_MAN_PAGES QLX_MAN_FOLDERS)
        install(FILES ${page} DESTINATION share/man/${folder})
    endforeach()
    install(FILES ${QLX_HELP_PAGE} ${QLX_INSTALLED_README} ${PROJECT_SOURCE_DIR}/LICENSE
                  ${PROJECT_SOURCE_DIR}/packaging/third_party/nlohmann-json.txt ${QLX_JOB_DOCUMENTS}
            DESTINATION share/doc/qlx102)
endif()
