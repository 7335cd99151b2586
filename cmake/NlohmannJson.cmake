# nlohmann's JSON library (Debian's nlohmann-json3-dev), header-only. Its
# folder is copied into the build tree and only that copy is put on the
# include path: a cross build (Windows, the web) then takes nothing else from
# the host's /usr/include, whose C library headers would shadow its own.
find_path(QLX_NLOHMANN_JSON_INCLUDE nlohmann/json.hpp
          HINTS /usr/include /usr/local/include
          NO_CMAKE_FIND_ROOT_PATH)
if(NOT QLX_NLOHMANN_JSON_INCLUDE)
    message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev "
                        "(bash .ci/install-deps.sh does)")
endif()
set(QLX_NLOHMANN_JSON_COPY ${CMAKE_BINARY_DIR}/third_party/include)
file(COPY ${QLX_NLOHMANN_JSON_INCLUDE}/nlohmann DESTINATION ${QLX_NLOHMANN_JSON_COPY})

# Everything that includes it does so with the same settings: no streams and
# no exceptions (the job's reader takes its errors through the parser's
# events and never asks for a value of the wrong type).
add_library(qlx_nlohmann_json INTERFACE)
target_include_directories(qlx_nlohmann_json SYSTEM INTERFACE ${QLX_NLOHMANN_JSON_COPY})
target_compile_definitions(qlx_nlohmann_json INTERFACE
    JSON_NO_IO=1 JSON_NOEXCEPTION=1 JSON_USE_IMPLICIT_CONVERSIONS=0)
