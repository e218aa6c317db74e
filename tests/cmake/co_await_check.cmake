# No lambda or braced temporary inside a co_await expression (GCC 12 destroys it twice). The
# samples run first through the same script so that the check itself is known to catch it.
set(KORVA_CO_AWAIT_CHECK ${CMAKE_SOURCE_DIR}/scripts/check-co-await-temporaries)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME lint.co_await_temporaries
    COMMAND Python3::Interpreter ${KORVA_CO_AWAIT_CHECK}
        ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/benchmarks)
add_test(NAME lint.co_await_temporaries_samples
    COMMAND Python3::Interpreter ${KORVA_CO_AWAIT_CHECK} --marked
        ${CMAKE_CURRENT_SOURCE_DIR}/scripts/co_await_temporaries_samples.txt)
# A hang guard: the scan of every source took over 60 s on two busy cores.
set_tests_properties(lint.co_await_temporaries lint.co_await_temporaries_samples
    PROPERTIES LABELS lint TIMEOUT 300)
