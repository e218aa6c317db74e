# The fault cases of the local files: writers killed mid-write, a full disk (a small tmpfs,
# skipped where mounting is not allowed). These are their short forms; the 100 kills of each
# writer are long forms (faults.cmake).
set(KORVA_FAULT_SUITE_storage KeyValueStoreFaultTest)
set(KORVA_FAULT_SUITE_live MessageCacheFaultTest)
set(KORVA_FAULT_SUITE_business FollowupFaultTest)
set(KORVA_FAULT_SUITE_controllers ChatFaultTest)
set(KORVA_FAULT_SUITE_views FollowupCardsFaultTest)
foreach(dir IN ITEMS storage live business controllers views)
    if(TARGET tests_${dir})
        set(name ${dir}.${KORVA_FAULT_SUITE_${dir}})
        add_test(NAME ${name} COMMAND $<TARGET_FILE:tests_${dir}> --gtest_filter=${KORVA_FAULT_SUITE_${dir}}.*)
        set_tests_properties(${name} PROPERTIES LABELS "${dir};files" ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    endif()
endforeach()
