# Run by ctest (see gtest_suites.cmake): lists the program's tests and declares one ctest
# test per suite, each running exactly that suite's listed tests.

# A GoogleTest run that skipped a test and failed none: ctest reports it as skipped, not as
# passed. GoogleTest's summary lists the skipped tests and then, if any failed, the failed ones;
# a run with a failure must stay failed, so the list of skips must not run into "[  FAILED  ]".
# (Its lone "[" keeps it out of CMake lists: it would swallow the items after it.)
set(KORVA_GTEST_SKIPPED
    "\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)*([^[]|$)")

function(korva_discover_gtest_suites)
    cmake_parse_arguments(arg "" "BINARY;OUTPUT;PREFIX;FILTER;TIMEOUT" "EXECUTOR;PROPERTIES" ${ARGN})
    if(NOT EXISTS "${arg_BINARY}")
        # Not built (yet): one test that says so, as gtest_discover_tests does.
        add_test("${arg_PREFIX}NOT_BUILT" "${arg_BINARY}")
        return()
    endif()
    if(NOT EXISTS "${arg_OUTPUT}" OR "${arg_BINARY}" IS_NEWER_THAN "${arg_OUTPUT}"
       OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${arg_OUTPUT}"
       OR "${CMAKE_CURRENT_FUNCTION_LIST_FILE}" IS_NEWER_THAN "${arg_OUTPUT}")
        set(filter_arg "")
        if(arg_FILTER)
            set(filter_arg "--gtest_filter=${arg_FILTER}")
        endif()
        execute_process(COMMAND "${arg_BINARY}" --gtest_list_tests ${filter_arg}
            OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc TIMEOUT 120)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "Listing the tests of ${arg_BINARY} failed (${rc}):\n${listing}\n${errors}")
        endif()

        # "Suite." at the line start, "  Test" under it; "  # ..." notes parameters.
        string(REPLACE ";" "" listing "${listing}")
        string(REPLACE "\n" ";" lines "${listing}")
        set(suites "")
        set(suite "")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE " *#.*$" "" line "${line}")
            if(line STREQUAL "")
                continue()
            endif()
            if(line MATCHES "^([^ ].*)\\.$")
                set(suite "${CMAKE_MATCH_1}")
                list(APPEND suites "${suite}")
                set(tests_${suite} "")
            elseif(line MATCHES "^  +([^ ]+)$" AND NOT suite STREQUAL "")
                set(name "${CMAKE_MATCH_1}")
                if(NOT name MATCHES "^DISABLED_" AND NOT suite MATCHES "(^|/)DISABLED_")
                    list(APPEND tests_${suite} "${suite}.${name}")
                endif()
            endif()
        endforeach()

        set(script "")
        foreach(suite IN LISTS suites)
            list(LENGTH tests_${suite} count)
            if(count EQUAL 0)
                continue()
            endif()
            list(JOIN tests_${suite} ":" selection)
            set(name "${arg_PREFIX}${suite}")
            set(command "")
            foreach(part IN LISTS arg_EXECUTOR ITEMS "${arg_BINARY}" "--gtest_filter=${selection}")
                string(APPEND command " [==[${part}]==]")
            endforeach()
            string(APPEND script "add_test([==[${name}]==]${command})\n")
            # Longer suites first when no earlier run's times are known.
            set(props " TIMEOUT ${arg_TIMEOUT} COST ${count}")
            foreach(p IN LISTS arg_PROPERTIES)
                string(APPEND props " [==[${p}]==]")
            endforeach()
            string(APPEND props " SKIP_REGULAR_EXPRESSION [==[${KORVA_GTEST_SKIPPED}]==]")
            string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES${props})\n")
        endforeach()
        file(WRITE "${arg_OUTPUT}" "${script}")
    endif()
    include("${arg_OUTPUT}")
endfunction()
