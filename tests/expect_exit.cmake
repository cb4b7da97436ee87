# Runs one refused scenario file and checks the exit status named in its file name
# ("..._exit2.scn" must end with status 2).
string(REGEX MATCH "_exit([0-9]+)\\.scn$" _m "${SCENARIO}")
set(expected "${CMAKE_MATCH_1}")
execute_process(COMMAND ${EXE} --headless --scenario ${SCENARIO}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL expected)
    message(FATAL_ERROR "expected exit ${expected}, got ${status}\n${out}\n${err}")
endif()
