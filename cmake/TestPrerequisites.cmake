# The tests are built on GoogleTest. Without it the program and its help page
# still build, and the configure says once what the tests need; the default
# test preset then fails on finding no test, rather than passing on none.
find_package(GTest QUIET)
if(NOT GTest_FOUND)
    message(WARNING
        "GoogleTest was not found: the program builds, the tests do not.\n"
        "The tests need GoogleTest. Install it with\n"
        "  bash .ci/install-deps.sh\n"
        "(Debian and Ubuntu: libgtest-dev, through apt-get; Fedora: gtest-devel; "
        "Homebrew: googletest), then configure again. "
        "-DQLX_BUILD_TESTS=OFF builds the program alone without this warning.")
    set(QLX_BUILD_TESTS OFF)
endif()
