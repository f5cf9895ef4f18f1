# kov_version_info(TARGET DESCRIPTION)
# Gives a Windows exe or DLL a VERSIONINFO resource, for the file's properties and the installer:
# product KovAPI, the project's version, the licence's copyright line and the file's own name.
# The resource script is generated from cmake/version.rc.in, so the version lives here alone.

# The licence's copyright line, also for the installer's own version information.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE KOV_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT KOV_COPYRIGHT)
    message(FATAL_ERROR "LICENSE has no copyright line")
endif()

function(kov_version_info target description)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
        set(KOV_VI_FILETYPE VFT_DLL)
    else()
        set(KOV_VI_FILETYPE VFT_APP)
    endif()
    set(KOV_VI_DESCRIPTION "${description}")
    set(KOV_VI_VERSION ${CMAKE_PROJECT_VERSION})
    set(KOV_VI_MAJOR ${CMAKE_PROJECT_VERSION_MAJOR})
    set(KOV_VI_MINOR ${CMAKE_PROJECT_VERSION_MINOR})
    set(KOV_VI_PATCH ${CMAKE_PROJECT_VERSION_PATCH})
    set(rc ${CMAKE_BINARY_DIR}/version_info/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc}.in @ONLY)
    # The file's name is known once the target's properties are final.
    file(GENERATE OUTPUT ${rc} INPUT ${rc}.in)
    target_sources(${target} PRIVATE ${rc})
endfunction()
