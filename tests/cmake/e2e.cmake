# End-to-end through the real window: the program of the local build (preset "local",
# build-local/) under Xvfb against the local back end on its fixed port, in a private network
# namespace (so the port is this run's alone) and a private keyring. Skipped when the local
# build is missing; `KORVA_E2E=1 ./scripts/test` builds it first.
set(KORVA_LOCAL_TREE ${CMAKE_SOURCE_DIR}/build-local)
add_executable(tests_e2e
    ${CMAKE_CURRENT_SOURCE_DIR}/e2e/window_road_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/e2e/xvfb_screen.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/e2e/xvfb_screen.h)
target_compile_options(tests_e2e PRIVATE ${KORVA_WARNINGS})
target_link_libraries(tests_e2e PRIVATE korva_test_support)
target_compile_definitions(tests_e2e PRIVATE
    KORVA_LOCAL_PROGRAM="${KORVA_LOCAL_TREE}/bin/korva"
    KORVA_LOCAL_BACKEND_PROGRAM="${KORVA_LOCAL_TREE}/bin/korva_local_backend"
    KORVA_LOCAL_STATE="${KORVA_LOCAL_TREE}/local-backend"
    KORVA_E2E_PICTURES="${CMAKE_BINARY_DIR}/e2e-pictures")
add_test(NAME e2e.window
    COMMAND unshare -n sh -c "ip link set lo up && exec \"$0\" \"$@\""
        ${CMAKE_SOURCE_DIR}/scripts/with-private-keyring --unlocked $<TARGET_FILE:tests_e2e>)
set_tests_properties(e2e.window PROPERTIES
    ENVIRONMENT "KORVA_IN_PRIVATE_NET=1"
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
    TIMEOUT 180 LABELS e2e RESOURCE_LOCK korva_local_tree)
