# Lays out the static site: cmake -DSITE=<folder> -DWEB=<web folder>
# -DMODULE=<folder of qlx102_form.js, qlx102.js, qlx102_job.js and their .wasm>
# -DFRAGMENTS=<folder of site_fragments' files> -DHELP_PAGE=<ajuda.html>
# -DRSVG_CONVERT=<rsvg-convert> -DGZIP=<gzip> -DBROTLI=<brotli> -P make_site.cmake
# The page gets the job library's element and mix choices, its elements'
# measures and its structural warning (written by site_fragments), and its
# first piece, made from the page's own piece template.
# The service worker gets the list of the site's files and a cache name made
# from their contents. Every text file and the module get a precompressed
# copy beside them (<name>.br, <name>.gz), which a static host serves to a
# browser that takes that encoding.
set(xterm ${WEB}/node_modules/@xterm/xterm)
if(NOT EXISTS ${xterm}/lib/xterm.js)
    message(FATAL_ERROR "The terminal widget is missing: run `npm ci --prefix web` "
                        "(.ci/install-web.sh does) before building the site")
endif()
file(MAKE_DIRECTORY ${SITE})
file(COPY ${WEB}/qlx102_page.js ${WEB}/job_store.js ${WEB}/form_view.js ${WEB}/console_view.js
          ${WEB}/manifest.webmanifest ${WEB}/icon.svg
          ${xterm}/lib/xterm.js ${xterm}/css/xterm.css ${MODULE}/qlx102_form.js ${MODULE}/qlx102_form.wasm
          ${MODULE}/qlx102.js ${MODULE}/qlx102.wasm ${MODULE}/qlx102_job.js ${MODULE}/qlx102_job.wasm
     DESTINATION ${SITE})

file(READ ${WEB}/index.html page)
foreach(part elements mixes structural elements-json)
    set(name ${part}.html)
    if(part STREQUAL "elements-json")
        set(name elements.json)
    elseif(part STREQUAL "structural")
        set(name structural.txt)
    endif()
    file(READ ${FRAGMENTS}/${name} fragment)
    string(REPLACE "<!-- qlx:${part} -->" "${fragment}" page "${page}")
endforeach()
set(opening "<template id=\"piece-template\">")
string(FIND "${page}" "${opening}" from)
string(FIND "${page}" "</template>" to)
if(from LESS 0 OR to LESS from)
    message(FATAL_ERROR "index.html has no piece template")
endif()
string(LENGTH "${opening}" skip)
math(EXPR from "${from} + ${skip}")
math(EXPR length "${to} - ${from}")
string(SUBSTRING "${page}" ${from} ${length} piece)
string(REPLACE "@P@" "p1" piece "${piece}")
string(REPLACE "<!-- qlx:first-piece -->" "${piece}" page "${page}")
file(WRITE ${SITE}/index.html "${page}")
configure_file(${HELP_PAGE} ${SITE}/ajuda.html COPYONLY)

# The icons that an installed page needs as PNGs: the drawing as it is, and
# for the maskable and the Apple icons, shrunk into the part that a launcher's
# mask keeps, on a full background.
function(draw_icon svg size name)
    execute_process(COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${SITE}/${name} ${WEB}/${svg}
                    RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "rsvg-convert could not draw ${name}")
    endif()
endfunction()
draw_icon(icon.svg 192 icon-192.png)
draw_icon(icon.svg 512 icon-512.png)
draw_icon(icon_maskable.svg 512 icon-maskable-512.png)
draw_icon(icon_maskable.svg 180 apple-touch-icon.png)

set(files index.html qlx102_page.js job_store.js form_view.js console_view.js qlx102_form.js
          qlx102_form.wasm qlx102.js qlx102.wasm qlx102_job.js qlx102_job.wasm xterm.js
          xterm.css ajuda.html manifest.webmanifest icon.svg icon-192.png icon-512.png
          icon-maskable-512.png apple-touch-icon.png)
set(contents "")
set(listed "\"./\"")
foreach(name ${files})
    file(SHA256 ${SITE}/${name} hash)
    string(APPEND contents "${name}:${hash}\n")
    string(APPEND listed ", \"${name}\"")
endforeach()
string(SHA256 site_hash "${contents}")
string(SUBSTRING ${site_hash} 0 16 site_hash)
set(QLX_SITE_CACHE "${site_hash}")
set(QLX_SITE_FILES "${listed}")
configure_file(${WEB}/sw.js.in ${SITE}/sw.js @ONLY)

# The precompressed copies, at the encoders' strongest settings: made once
# here, they cost nothing per request. Images are compressed already.
foreach(name ${files} sw.js)
    if(name MATCHES "\\.png$")
        continue()
    endif()
    execute_process(COMMAND ${GZIP} -9 -n -c ${SITE}/${name} OUTPUT_FILE ${SITE}/${name}.gz
                    RESULT_VARIABLE failed)
    if(NOT failed)
        execute_process(COMMAND ${BROTLI} -f -q 11 -o ${SITE}/${name}.br ${SITE}/${name}
                        RESULT_VARIABLE failed)
    endif()
    if(failed)
        message(FATAL_ERROR "could not compress ${name}")
    endif()
endforeach()
