# The fault suites in their long form: the product's own time limits and feed message cap, so
# each takes minutes. `ctest --preset faults` runs them; the default preset leaves them out (its
# short forms are ordinary suites: business.RestFaults, live.FeedFaults, live.FeedReconnectDelay).
foreach(fault IN ITEMS "business|RestFaults" "live|FeedFaults" "live|FeedReconnectDelay")
    string(REPLACE "|" ";" parts "${fault}")
    list(GET parts 0 dir)
    list(GET parts 1 suite)
    if(TARGET tests_${dir})
        add_test(NAME faults.${dir}.${suite} COMMAND $<TARGET_FILE:tests_${dir}> --gtest_filter=${suite}.*)
        set_tests_properties(faults.${dir}.${suite} PROPERTIES
            TIMEOUT 900 LABELS "faults" ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KORVA_FAULTS_LONG=1")
    endif()
endforeach()
