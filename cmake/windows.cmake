# The Windows tree: the console, the exe, the stand-in engines and the tests that run under Wine.
enable_language(RC)

# The test tree is optimised lightly: mingw-w64's _FORTIFY_SOURCE checks act only with optimisation.
set(CMAKE_C_FLAGS_DEBUG "-g -Og")
set(CMAKE_CXX_FLAGS_DEBUG "-g -Og")

# Checks the cross compiler offers for our own code; kept on in every build of the tests.
set(KOV_HARDENING -fstack-protector-strong -D_FORTIFY_SOURCE=2 -D_GLIBCXX_ASSERTIONS)
if(NOT CMAKE_BUILD_TYPE STREQUAL "Release")
    target_compile_options(kovapi_pure PRIVATE ${KOV_HARDENING})
endif()
# No runtime DLL of the toolchain: everything it brings is linked in.
set(KOV_STATIC_LINK -static -static-libgcc -static-libstdc++)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)

# The import library of kovdbms.dll, from our definition file: exactly the four decorated names.
set(KOV_DEF ${PROJECT_SOURCE_DIR}/engine/kovdbms.def)
set(KOV_IMPLIB ${CMAKE_BINARY_DIR}/libkovdbms.dll.a)
add_custom_command(OUTPUT ${KOV_IMPLIB}
    COMMAND ${CMAKE_DLLTOOL} -d ${KOV_DEF} -l ${KOV_IMPLIB} -D kovdbms.dll
    DEPENDS ${KOV_DEF}
    COMMENT "Import library for kovdbms.dll")
add_custom_target(kovdbms_implib DEPENDS ${KOV_IMPLIB})
add_library(kovdbms_import INTERFACE)
add_dependencies(kovdbms_import kovdbms_implib)
target_link_libraries(kovdbms_import INTERFACE ${KOV_IMPLIB})

# The console throws nothing; without exception support the exe stays free of the unwinder,
# the demangler and the thread library that would come with it.
set(KOV_NO_EXCEPTIONS -fno-exceptions)
target_compile_options(kovapi_pure PRIVATE ${KOV_NO_EXCEPTIONS})

# The console's code, linked by the exe and by the in-process tests alike.
add_library(kovapi_console STATIC
    app/app_state.cpp
    app/main_window.cpp
    app/startup.cpp
    console/command_submit.cpp
    console/pane_create.cpp
    console/pane_output.cpp
    engine/engine_control.cpp
    settings/settings.cpp)
target_include_directories(kovapi_console PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_options(kovapi_console PRIVATE ${KOV_WARNINGS} ${KOV_NO_EXCEPTIONS})
if(NOT CMAKE_BUILD_TYPE STREQUAL "Release")
    target_compile_options(kovapi_console PRIVATE ${KOV_HARDENING})
    # The stack protector's and the fortified functions' run-time support, linked statically.
    target_link_libraries(kovapi_console PUBLIC ssp)
endif()
target_link_libraries(kovapi_console PUBLIC kovapi_pure kovdbms_import comctl32 gdi32 user32 kernel32)

add_executable(kovapi WIN32 app/entry.cpp app/kovapi.rc)
target_compile_options(kovapi PRIVATE ${KOV_WARNINGS} ${KOV_NO_EXCEPTIONS})
target_link_libraries(kovapi PRIVATE kovapi_console)
# Windows 7 accepts subsystem 6.1.
target_link_options(kovapi PRIVATE ${KOV_STATIC_LINK} -Wl,--major-subsystem-version,6
    -Wl,--minor-subsystem-version,1 -Wl,--major-os-version,6 -Wl,--minor-os-version,1)
set_target_properties(kovapi PROPERTIES OUTPUT_NAME kovapi)
include(${CMAKE_CURRENT_LIST_DIR}/version_info.cmake)
kov_version_info(kovapi "KovAPI console for the KovDBMS database engine")
if(CMAKE_BUILD_TYPE STREQUAL "Release")
    target_link_options(kovapi PRIVATE -s)
endif()

# The release tree packages the program and checks the package; the test tiers and benchmarks
# live in the other Windows trees.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
    set(KOV_WINDOWS_DIRS kovdbms tests/driver release)
else()
    set(KOV_WINDOWS_DIRS kovdbms tests/inproc tests/driver tests/e2e bench)
    # CTest's Wine runner itself.
    list(APPEND KOV_WINDOWS_DIRS tests/wine)
    # The scripted engine, beside the exe, so that the build folder runs the tests' engine.
    add_library(kovdbms_scripted SHARED kovdbms/scripted/scripted_engine.cpp kovdbms/scripted/scripted.def)
    target_include_directories(kovdbms_scripted PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_options(kovdbms_scripted PRIVATE ${KOV_WARNINGS})
    target_link_options(kovdbms_scripted PRIVATE ${KOV_STATIC_LINK})
    set_target_properties(kovdbms_scripted PROPERTIES OUTPUT_NAME kovdbms PREFIX "" IMPORT_PREFIX "lib"
        IMPORT_SUFFIX ".scripted.a")
    target_link_libraries(kovdbms_scripted PRIVATE user32)

    set(KOV_GTEST_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${KOV_GTEST_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    include(GoogleTest)
endif()
# The SQLite engine's tests against killed processes, code page 932 and Debian's sqlite3 shell, and
# its benchmark in the console.
if(NOT CMAKE_BUILD_TYPE STREQUAL "Release")
    list(APPEND KOV_WINDOWS_DIRS tests/sqlite tests/odbc bench/sqlite bench/odbc)
endif()
foreach(dir ${KOV_WINDOWS_DIRS})
    if(EXISTS ${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt)
        add_subdirectory(${dir})
    endif()
endforeach()
