# One ctest test per GoogleTest suite (not per test): each test process costs about half a
# second of processor time to start under the sanitizers, far more than most tests take, and
# the tests of one suite share their fixture anyway. The suites are listed when ctest starts
# (as gtest_discover_tests does in PRE_TEST mode) and again whenever the program changes.
#
# korva_add_gtest_suites(<target> PREFIX <p> [FILTER <gtest filter>] [TIMEOUT <s>]
#                        [EXECUTOR <command>...] [PROPERTIES <name> <value>...])
# A test is named <p><suite> and runs exactly the tests of that suite that FILTER selects.
set(KORVA_GTEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/gtest_suites_discover.cmake)
include(${KORVA_GTEST_SUITES_SCRIPT}) # KORVA_GTEST_SKIPPED, for the tests added one by one

function(korva_add_gtest_suites target)
    cmake_parse_arguments(arg "" "PREFIX;FILTER;TIMEOUT" "EXECUTOR;PROPERTIES" ${ARGN})
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 300)
    endif()
    get_property(calls TARGET ${target} PROPERTY KORVA_GTEST_SUITE_CALLS)
    if(NOT calls)
        set(calls 0)
    endif()
    math(EXPR calls "${calls} + 1")
    set_property(TARGET ${target} PROPERTY KORVA_GTEST_SUITE_CALLS ${calls})

    set(base ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_${calls})
    # Lists travel as bracket arguments: the properties hold semicolons (ENVIRONMENT).
    set(props "")
    foreach(p IN LISTS arg_PROPERTIES)
        string(APPEND props " [==[${p}]==]")
    endforeach()
    set(executor "")
    foreach(e IN LISTS arg_EXECUTOR)
        string(APPEND executor " [==[${e}]==]")
    endforeach()
    file(GENERATE OUTPUT ${base}_include.cmake CONTENT
"include([==[${KORVA_GTEST_SUITES_SCRIPT}]==])
korva_discover_gtest_suites(
    BINARY [==[$<TARGET_FILE:${target}>]==]
    OUTPUT [==[${base}_tests.cmake]==]
    PREFIX [==[${arg_PREFIX}]==]
    FILTER [==[${arg_FILTER}]==]
    TIMEOUT [==[${arg_TIMEOUT}]==]
    EXECUTOR${executor}
    PROPERTIES${props})
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_include.cmake)
endfunction()
