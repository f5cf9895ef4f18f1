cmake_minimum_required(VERSION 3.20)
# Fails when a file of the engine includes what its folder may not (run with -DROOT=the project's root).
#   core/    the C++ standard library and core/ only: no SQLite, no Windows, no ODBC
#   host/    the host's POSIX file system for the native builds: core/ and the host's headers
#   sqlite/  core/, sqlite/ and SQLite's headers; no Windows header but in the C glue of SQLite's
#            extensions (sqlite_ext_prelude.h and sqlite_ext_files.c: C headers, and their UTF-8 file
#            names opened through wide names)
#   odbc/    core/, odbc/, wide/, windows.h and the ODBC headers; nothing of sqlite/
#   wide/    wide/ and windows.h
#   face/    any of the engine's folders (the only one that sees both back ends), Windows headers
# Every quoted include names its folder ("core/session.h"). Tests may include any folder's headers,
# and the console's folders none of the engine's.
set(kov_std_header "^[a-z_]+$") # the C++ standard library's headers have no extension
set(kov_rules
    "core|core/|-"
    "host|core/ host/|unistd.h fcntl.h sys/stat.h dirent.h"
    "sqlite|core/ sqlite/|sqlite3.h sqlite3recover.h"
    "odbc|core/ odbc/ wide/|windows.h sql.h sqlext.h sqlucode.h"
    "wide|wide/|windows.h"
    "face|core/ sqlite/ odbc/ wide/ face/ engine/kovdbms.h|*")
set(kov_exempt kovdbms/sqlite/sqlite_ext_files.c kovdbms/sqlite/sqlite_ext_prelude.h)

set(failures "")
function(kov_layer_fail file what)
    set(failures "${failures}\n  ${file}: ${what}" PARENT_SCOPE)
endfunction()

foreach(rule ${kov_rules})
    string(REPLACE "|" ";" parts "${rule}")
    list(GET parts 0 folder)
    list(GET parts 1 quoted)
    list(GET parts 2 angled)
    separate_arguments(quoted)
    separate_arguments(angled)
    file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/kovdbms/${folder}/*.cpp ${ROOT}/kovdbms/${folder}/*.h
        ${ROOT}/kovdbms/${folder}/*.c)
    foreach(f ${files})
        string(FIND "${f}" "/tests/" in_tests)
        file(STRINGS ${ROOT}/${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
        foreach(line ${lines})
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]*)[\">].*$" "\\1;\\2" inc "${line}")
            list(GET inc 0 kind)
            list(GET inc 1 name)
            if(kind STREQUAL "\"")
                if(NOT name MATCHES "/")
                    kov_layer_fail(${f} "\"${name}\" does not name its folder")
                elseif(in_tests EQUAL -1)
                    set(ok FALSE)
                    foreach(prefix ${quoted})
                        string(FIND "${name}" "${prefix}" at)
                        if(at EQUAL 0)
                            set(ok TRUE)
                        endif()
                    endforeach()
                    if(NOT ok)
                        kov_layer_fail(${f} "${folder}/ may not include \"${name}\"")
                    endif()
                endif()
            elseif(in_tests EQUAL -1 AND NOT name MATCHES "${kov_std_header}" AND NOT angled STREQUAL "*")
                list(FIND angled "${name}" allowed)
                list(FIND kov_exempt "${f}" exempt)
                if(allowed EQUAL -1 AND exempt EQUAL -1)
                    kov_layer_fail(${f} "${folder}/ may not include <${name}>")
                endif()
            endif()
        endforeach()
    endforeach()
endforeach()

# The console sees the engine only through engine/kovdbms.h.
file(GLOB_RECURSE console_files RELATIVE ${ROOT} ${ROOT}/app/*.cpp ${ROOT}/app/*.h ${ROOT}/console/*.cpp
    ${ROOT}/console/*.h ${ROOT}/engine/*.cpp ${ROOT}/engine/*.h ${ROOT}/settings/*.cpp ${ROOT}/settings/*.h)
foreach(f ${console_files})
    file(STRINGS ${ROOT}/${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"(core|sqlite|odbc|wide|face|host|kovdbms)/")
    foreach(line ${lines})
        kov_layer_fail(${f} "the console may not include the engine's ${line}")
    endforeach()
endforeach()

if(NOT failures STREQUAL "")
    message(FATAL_ERROR "The engine's layers are crossed:${failures}")
endif()
message(STATUS "The engine's layers hold.")
