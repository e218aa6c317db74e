# Tests that time the UI thread, each run alone (RUN_SERIAL): with the whole suite running in
# parallel they would measure the machine's load rather than the code. The list past the
# ordinary cap runs alone for its memory (over a gigabyte under the sanitizers).
foreach(timing IN ITEMS
        "business|LargeAnswerTest.LargestAllowedListLeavesTheUiThreadFree"
        "business|LargeAnswerTest.OnlyListTargetsTakeAnswersPastTheOrdinaryCap"
        "live|MessageCacheTest.ClearAllEmptiesEveryScopeQuickly"
        "network|HttpTimeoutsTest.GetReceiveTimeoutIsRetriedOnce"
        "network|LargeAnswers.JsonAnswersDecodedOnTheWorkerArriveWhole"
        "views|ListPaneTiming.TenThousandRows")
    string(REPLACE "|" ";" parts "${timing}")
    list(GET parts 0 dir)
    list(GET parts 1 name)
    if(TARGET tests_${dir})
        add_test(NAME ${dir}.${name} COMMAND $<TARGET_FILE:tests_${dir}> --gtest_filter=${name})
        set_tests_properties(${dir}.${name} PROPERTIES
            RUN_SERIAL TRUE TIMEOUT 180 LABELS "${dir};timing" ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    endif()
endforeach()
