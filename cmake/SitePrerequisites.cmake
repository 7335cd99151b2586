# What the browser build needs from outside, checked before anything is
# configured: Emscripten, rsvg-convert (the site's icons), brotli (its
# precompressed copies) and the npm
# packages that web/package.json names and the site copies (the terminal
# widget). One message names all that is missing and the command that
# installs it. Included before project(), so that nothing else fails first.
block()
    set(missing "")
    find_program(QLX_EM_CONFIG em-config)
    if(NOT QLX_EM_CONFIG)
        list(APPEND missing "Emscripten, the compiler of the browser build (no em-config on the PATH)")
    endif()
    find_program(QLX_RSVG_CONVERT rsvg-convert)
    if(NOT QLX_RSVG_CONVERT)
        list(APPEND missing "rsvg-convert, which draws the site's icons (Debian's librsvg2-bin)")
    endif()
    find_program(QLX_BROTLI_FOR_SITE brotli)
    if(NOT QLX_BROTLI_FOR_SITE)
        list(APPEND missing "brotli, which writes the site's precompressed copies (Debian's brotli)")
    endif()

    # Each package of "dependencies" in web/node_modules, at the version that
    # web/package-lock.json pins.
    set(web ${CMAKE_CURRENT_LIST_DIR}/../web)
    cmake_path(NORMAL_PATH web)
    file(READ ${web}/package.json package)
    file(READ ${web}/package-lock.json lock)
    string(JSON count ERROR_VARIABLE none LENGTH "${package}" dependencies)
    if(none)
        set(count 0)
    endif()
    set(npm_missing "")
    if(count GREATER 0)
        math(EXPR last "${count} - 1")
        foreach(index RANGE ${last})
            string(JSON name MEMBER "${package}" dependencies ${index})
            string(JSON pinned GET "${lock}" packages "node_modules/${name}" version)
            set(manifest ${web}/node_modules/${name}/package.json)
            if(NOT EXISTS ${manifest})
                list(APPEND npm_missing "${name} ${pinned}")
                continue()
            endif()
            file(READ ${manifest} installed)
            string(JSON installed GET "${installed}" version)
            if(NOT installed STREQUAL pinned)
                list(APPEND npm_missing "${name} ${pinned} (${installed} is installed)")
            endif()
        endforeach()
    endif()
    if(npm_missing)
        list(JOIN npm_missing ", " npm_missing)
        list(APPEND missing "the site's npm packages in ${web}/node_modules: ${npm_missing}")
    endif()

    if(missing)
        list(JOIN missing "\n  - " missing)
        message(FATAL_ERROR
            "The browser build needs what this machine lacks:\n"
            "  - ${missing}\n"
            "Install it all with\n"
            "  bash .ci/install-web.sh\n"
            "(Debian and Ubuntu: apt-get, through sudo when not root, then npm ci in web/), "
            "then configure again. Elsewhere: Emscripten, rsvg-convert (librsvg), brotli and "
            "`npm ci --prefix web`.")
    endif()
endblock()
