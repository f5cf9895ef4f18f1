# Runs one fuzz target for a bounded time on a fresh copy of its seed corpus, so that the inputs
# it finds go to the build folder and never into the source tree. Fails on any finding.
#   cmake -DFUZZER=exe -DCORPUS=seed-dir -DWORK=work-dir -DSECONDS=n -DRUNS=n -P run-fuzz.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/artifacts)
file(GLOB seeds ${CORPUS}/*)
if(NOT seeds)
    message(FATAL_ERROR "no seed inputs in ${CORPUS}")
endif()
file(COPY ${seeds} DESTINATION ${WORK}/corpus)
execute_process(
    COMMAND ${FUZZER} -max_total_time=${SECONDS} -runs=${RUNS} -print_final_stats=1
        -artifact_prefix=${WORK}/artifacts/ ${WORK}/corpus
    WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${FUZZER} failed (${rc}); the input that failed is in ${WORK}/artifacts")
endif()
