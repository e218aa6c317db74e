# Fault cases of the broker channel (tests/faults/): the local back end's mosquitto killed,
# frozen, killed mid-message and refused, with the live parts wired as the main window wires
# them. They mostly wait, so they run beside the rest of the suite, each in a ctest test of its
# own. Their long forms are in faults.cmake.
if(TARGET korva_local_backend)
    file(GLOB KORVA_FAULT_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/faults/*.cpp)
    add_executable(tests_faults ${KORVA_FAULT_TESTS})
    target_compile_options(tests_faults PRIVATE ${KORVA_WARNINGS})
    target_link_libraries(tests_faults PRIVATE korva_test_support korva_application)
    target_compile_definitions(tests_faults PRIVATE KORVA_LOCAL_BACKEND="$<TARGET_FILE:korva_local_backend>")
    add_dependencies(tests_faults korva_local_backend)
    # The refused case waits about three and a half minutes: started first, so it does not end
    # the run, and given room past the default limit on a loaded machine.
    korva_add_gtest_suites(tests_faults PREFIX "faults." TIMEOUT 420
        PROPERTIES LABELS broker COST 200)
endif()
