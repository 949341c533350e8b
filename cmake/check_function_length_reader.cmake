# Runs the function length reader over a sample and compares what it lists.
# Run as: cmake -DTOOL=<function_length> -DDATA=<folder> -DSAMPLE=<file or folder in it> -DMAX=<bound>
#               -DEXPECTED=<file in it of the lines listed> -P check_function_length_reader.cmake
execute_process(COMMAND ${TOOL} --max ${MAX} ${SAMPLE} WORKING_DIRECTORY ${DATA}
                OUTPUT_VARIABLE listed ERROR_VARIABLE errors RESULT_VARIABLE status)
file(READ ${DATA}/${EXPECTED} expected)
if(NOT status EQUAL 1 OR NOT listed STREQUAL expected)
  message(FATAL_ERROR "status ${status} ${errors}\nlisted:\n${listed}\nexpected:\n${expected}")
endif()
