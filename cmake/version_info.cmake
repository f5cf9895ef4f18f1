# kov_version_info(TARGET DESCRIPTION)
# Gives a Windows exe or DLL a VERSIONINFO resource, for the file's properties and the installer:
# product KovAPI, the project's version, the licence's copyright line and the file's own name; and
# its application manifest (cmake/app.manifest.in: asInvoker, the supported Windows versions).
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
        # ISOLATIONAWARE_MANIFEST_RESOURCE_ID: a DLL's own manifest.
        set(KOV_MF_ID 2)
    else()
        set(KOV_VI_FILETYPE VFT_APP)
        # CREATEPROCESS_MANIFEST_RESOURCE_ID: the manifest of the process.
        set(KOV_MF_ID 1)
    endif()
    set(KOV_VI_DESCRIPTION "${description}")
    set(KOV_VI_VERSION ${CMAKE_PROJECT_VERSION})
    set(KOV_VI_MAJOR ${CMAKE_PROJECT_VERSION_MAJOR})
    set(KOV_VI_MINOR ${CMAKE_PROJECT_VERSION_MINOR})
    set(KOV_VI_PATCH ${CMAKE_PROJECT_VERSION_PATCH})
    set(KOV_MF_FILE ${target})
    set(KOV_MF_NAME ${target})
    set(KOV_MF_PATH ${CMAKE_BINARY_DIR}/version_info/${target}.manifest)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/app.manifest.in ${KOV_MF_PATH} @ONLY)
    set(rc ${CMAKE_BINARY_DIR}/version_info/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc}.in @ONLY)
    # The file's name is known once the target's properties are final.
    file(GENERATE OUTPUT ${rc} INPUT ${rc}.in)
    target_sources(${target} PRIVATE ${rc})
    set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${KOV_MF_PATH})
endfunction()
