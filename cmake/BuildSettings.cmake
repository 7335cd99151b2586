# Identity lines of the banner and the help page's host: fixed settings of a
# build, with neutral defaults. Each identity line is shown with one leading
# blank, which the program adds itself.
set(QLX_IDENTITY_TITLE "QLX102 - Calculo de materiais de concreto para pequenas obras, versao 1 revisao 0"
    CACHE STRING "Banner line 2: the program's full title with its version and revision")
set(QLX_IDENTITY_WEB "http://www.example.org"
    CACHE STRING "Banner line 14: the maker's web address")
set(QLX_IDENTITY_NAME "Equipe QLX102"
    CACHE STRING "Banner line 15: the maker's name")
set(QLX_IDENTITY_PROFESSION "Engenharia civil"
    CACHE STRING "Banner line 16: the maker's profession")
set(QLX_IDENTITY_EMAIL "contato@example.org"
    CACHE STRING "Banner line 17: the maker's e-mail address")
# With no host the help answer opens the page installed beside the program.
set(QLX_HELP_HOST ""
    CACHE STRING "Host of the help page address http://<host>/aj-qlx10.php; empty: the installed page")

# The settings end up in C++ string literals and on a console without accents:
# printable ASCII only, no quote or backslash, no blank at either end.
foreach(setting QLX_IDENTITY_TITLE QLX_IDENTITY_WEB QLX_IDENTITY_NAME QLX_IDENTITY_PROFESSION
                QLX_IDENTITY_EMAIL QLX_HELP_HOST)
    set(value "${${setting}}")
    if(value STREQUAL "" AND setting STREQUAL "QLX_HELP_HOST")
        continue()
    endif()
    if(value STREQUAL "")
        message(FATAL_ERROR "${setting} must not be empty")
    endif()
    if(NOT value MATCHES "^[!#-\\[^-~]([ !#-\\[^-~]*[!#-\\[^-~])?$")
        message(FATAL_ERROR "${setting} must be printable ASCII without quotes, backslashes "
                            "or blanks at either end: '${value}'")
    endif()
endforeach()
if(QLX_HELP_HOST MATCHES "[ /]")
    message(FATAL_ERROR "QLX_HELP_HOST must be a host name, without blanks or slashes")
endif()
