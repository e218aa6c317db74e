# Runs the layer check on the sample tree: it must fail and report exactly the expected findings.
execute_process(COMMAND ${PYTHON} ${CHECK} ${SAMPLE} RESULT_VARIABLE status OUTPUT_VARIABLE out)
file(READ ${SAMPLE}/expected.txt expected)
if(NOT status EQUAL 1)
    message(FATAL_ERROR "the check exited with ${status} on the sample, not 1:\n${out}")
endif()
if(NOT out STREQUAL expected)
    message(FATAL_ERROR "the check's findings differ from the expected ones:\n${out}\nexpected:\n${expected}")
endif()
