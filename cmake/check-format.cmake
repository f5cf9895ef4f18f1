# Fails when a source file of ours does not follow .clang-format.
file(GLOB_RECURSE files RELATIVE ${ROOT}
    ${ROOT}/app/*.cpp ${ROOT}/app/*.h ${ROOT}/console/*.cpp ${ROOT}/console/*.h
    ${ROOT}/engine/*.cpp ${ROOT}/engine/*.h ${ROOT}/settings/*.cpp ${ROOT}/settings/*.h
    ${ROOT}/kovdbms/*.cpp ${ROOT}/kovdbms/*.h ${ROOT}/tests/*.cpp ${ROOT}/tests/*.h
    ${ROOT}/fuzz/*.cpp ${ROOT}/bench/*.cpp ${ROOT}/bench/*.h)
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${files}
    WORKING_DIRECTORY ${ROOT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "clang-format: the files above need formatting (clang-format -i)")
endif()
