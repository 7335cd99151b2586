# The Windows installer qlx102-<version>-win64.msi, made by cpack's External
# generator from the same staged files as the zip: wixl builds it from
# packaging/windows/qlx102.wxs. Each version has a product code of its own,
# the name-based UUID of the version, so that an installer of another version
# is a major upgrade of the one installed, and the same version built again
# has the same code.
set(product_code_namespace 5B0A3E1C-8F47-4D2B-9C61-7E2D4A9F0B38)

if(NOT CPACK_QLX_WIXL)
    message(FATAL_ERROR "wixl, which builds the Windows installer, was not found: "
                        "bash .ci/install-deps.sh wixl")
endif()
string(UUID product_code NAMESPACE ${product_code_namespace} NAME "qlx102 ${CPACK_PACKAGE_VERSION}"
       TYPE SHA1 UPPER)
set(msi ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.msi)
# wixl finds a file only by a name relative to the folder it runs in.
set(files ${CPACK_TEMPORARY_DIRECTORY})
file(RELATIVE_PATH icon ${files} ${CPACK_QLX_ICON})
execute_process(
    COMMAND ${CPACK_QLX_WIXL} --arch x64 --output ${msi}
            --define Version=${CPACK_PACKAGE_VERSION} --define ProductCode=${product_code}
            --define Icon=${icon} --define HelpLink=${CPACK_QLX_HELP_LINK}
            ${CPACK_QLX_WXS}
    WORKING_DIRECTORY ${files}
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "wixl could not build ${msi}")
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES ${msi})
