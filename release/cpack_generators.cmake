# Read by CPack once for each generator: the installer's name says that it installs.
if(CPACK_GENERATOR STREQUAL "NSIS")
    set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}-setup")
endif()
# An installer of another version number (cpack -D KOV_OTHER_VERSION=X.Y.Z), for the installer's test,
# in a folder of its own.
if(CPACK_GENERATOR STREQUAL "NSIS" AND KOV_OTHER_VERSION)
    string(REPLACE "${CPACK_PACKAGE_VERSION}" "${KOV_OTHER_VERSION}" CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}")
    set(CPACK_PACKAGE_VERSION ${KOV_OTHER_VERSION})
    set(CPACK_PACKAGE_DIRECTORY ${CPACK_PACKAGE_DIRECTORY}/other-versions/${KOV_OTHER_VERSION})
endif()
