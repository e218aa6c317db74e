# The fault suites in their long form: the product's own time limits and feed message cap, a
# 150 s broker freeze, 10 minutes of a refused broker, 100 kills of each local file's writer. `ctest --preset faults` (./scripts/faults)
# runs them; the default preset leaves the label out. Their short forms are ordinary suites
# (business.RestFaults, live.FeedFaults, live.FeedReconnectDelay, faults.Broker*, *FaultTest).
foreach(fault IN ITEMS "business|RestFaults" "live|FeedFaults" "live|FeedReconnectDelay"
        "faults|BrokerFrozenFault" "faults|BrokerRefusedFault" "storage|KeyValueStoreFaultTest"
        "live|MessageCacheFaultTest" "business|FollowupFaultTest")
    string(REPLACE "|" ";" parts "${fault}")
    list(GET parts 0 dir)
    list(GET parts 1 suite)
    if(TARGET tests_${dir})
        add_test(NAME long.${dir}.${suite} COMMAND $<TARGET_FILE:tests_${dir}> --gtest_filter=${suite}.*)
        set_tests_properties(long.${dir}.${suite} PROPERTIES
            TIMEOUT 900 LABELS "faults" ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KORVA_FAULTS_LONG=1")
    endif()
endforeach()
