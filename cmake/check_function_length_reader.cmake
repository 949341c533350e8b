# Runs the function length reader over its sample and compares what it lists.
# Run as: cmake -DTOOL=<function_length> -DDATA=<folder of sample.cpp and expected.txt> -P check_function_length_reader.cmake
execute_process(COMMAND ${TOOL} --max 5 sample.cpp WORKING_DIRECTORY ${DATA}
                OUTPUT_VARIABLE listed ERROR_VARIABLE errors RESULT_VARIABLE status)
file(READ ${DATA}/expected.txt expected)
if(NOT status EQUAL 1 OR NOT listed STREQUAL expected)
  message(FATAL_ERROR "status ${status} ${errors}\nlisted:\n${listed}\nexpected:\n${expected}")
endif()
