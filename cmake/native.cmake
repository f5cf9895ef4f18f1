# The native tree: the pure functions under the host compiler and their tests; with KOV_FUZZ
# (clang) the fuzz targets alone.
option(KOV_FUZZ "Build the fuzz targets (needs clang)" OFF)
if(KOV_FUZZ)
    add_subdirectory(fuzz)
    return()
endif()

set(KOV_GTEST_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${KOV_GTEST_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

foreach(dir tests/native kovdbms bench/native)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt)
        add_subdirectory(${dir})
    endif()
endforeach()
# The SQLite engine's tests against killed processes and Debian's sqlite3 shell, and its benchmark.
add_subdirectory(tests/sqlite)
add_subdirectory(bench/sqlite)

# Static checks of our own code.
set(KOV_OWN_DIRS app console engine settings kovdbms)
find_program(CPPCHECK cppcheck)
if(CPPCHECK)
    add_test(NAME static.cppcheck
        COMMAND ${CPPCHECK} --quiet --error-exitcode=1 --std=c++17 --language=c++
            --enable=warning,style,performance,portability --inline-suppr
            --suppress=missingIncludeSystem --suppress=unusedFunction --suppress=unmatchedSuppression --suppress=useStlAlgorithm
            -i kovdbms/core/tests -i kovdbms/sqlite/tests -i kovdbms/odbc/tests -i kovdbms/face/tests
            -I ${PROJECT_SOURCE_DIR} ${KOV_OWN_DIRS}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
endif()
# The engine's folders include only what their layer may.
add_test(NAME static.layers COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/check-layers.cmake)

find_program(CLANG_FORMAT clang-format)
if(CLANG_FORMAT)
    add_test(NAME static.clang-format
        COMMAND ${CMAKE_COMMAND} -DCLANG_FORMAT=${CLANG_FORMAT} -DROOT=${PROJECT_SOURCE_DIR}
            -P ${PROJECT_SOURCE_DIR}/cmake/check-format.cmake)
endif()
