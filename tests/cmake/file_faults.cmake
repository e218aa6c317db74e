# The fault cases of the local files: writers killed mid-write, a full disk (a small tmpfs,
# skipped where mounting is not allowed). These are their short forms; the 100 kills of each
# writer are long forms (faults.cmake).
set(KORVA_FAULT_SUITE_storage KeyValueStoreFaultTest DurableFileFaultTest)
set(KORVA_FAULT_SUITE_live MessageCacheFaultTest)
set(KORVA_FAULT_SUITE_business FollowupFaultTest)
set(KORVA_FAULT_SUITE_controllers ChatFaultTest)
set(KORVA_FAULT_SUITE_views FollowupCardsFaultTest)
foreach(dir IN ITEMS storage live business controllers views)
    if(NOT TARGET tests_${dir})
        continue()
    endif()
    foreach(suite IN LISTS KORVA_FAULT_SUITE_${dir})
        set(name ${dir}.${suite})
        add_test(NAME ${name} COMMAND $<TARGET_FILE:tests_${dir}> --gtest_filter=${suite}.*)
        set_tests_properties(${name} PROPERTIES LABELS "${dir};files" ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    endforeach()
endforeach()
