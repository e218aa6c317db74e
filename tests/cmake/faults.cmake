# The fault cases of the local files: writers killed mid-write, a full disk (a small tmpfs,
# skipped where mounting is not allowed). CI runs their short forms;
# `KORVA_FAULT_LONG=1 ctest --preset default -L faults` runs them in full.
set(KORVA_FAULT_SUITE_storage KeyValueStoreFaultTest)
set(KORVA_FAULT_SUITE_live MessageCacheFaultTest)
set(KORVA_FAULT_SUITE_business FollowupFaultTest)
set(KORVA_FAULT_SUITE_controllers ChatFaultTest)
set(KORVA_FAULT_SUITE_views FollowupCardsFaultTest)
foreach(dir IN ITEMS storage live business controllers views)
    if(TARGET tests_${dir})
        set(name ${dir}.${KORVA_FAULT_SUITE_${dir}})
        add_test(NAME ${name} COMMAND $<TARGET_FILE:tests_${dir}> --gtest_filter=${KORVA_FAULT_SUITE_${dir}}.*)
        set_tests_properties(${name} PROPERTIES TIMEOUT 900 LABELS "${dir};faults")
    endif()
endforeach()
