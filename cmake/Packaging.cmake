# `cpack` in a build folder: a zip of the program and its README. On Windows
# the README lies next to the program, as a user unpacks and opens them.
if(WIN32)
    install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION bin)
else()
    install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/qlx102)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME qlx102)
set(CPACK_PACKAGE_VENDOR "${QLX_IDENTITY_NAME}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Concrete-mix calculator for small works")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
include(CPack)
