# The soak (tests/soak/): the application's layers, built for a local back end on a fixed
# loopback port of the default tree's own, run their real start-up and window in-process with an
# agent working the window, against the local back end with a customer writing every 50 ms. ctest
# runs two minutes of it alone (it times the UI thread), in a private network namespace (the port
# is this run's alone) and a private keyring; ./scripts/soak MINUTES runs it longer.
set(KORVA_SOAK_STATE ${CMAKE_BINARY_DIR}/soak-backend)
set(KORVA_SOAK_PORT 18463)
get_target_property(KORVA_SOAK_LAYERS korva_app LINK_LIBRARIES)
# The two build settings (host and trusted CA), product code: instrumented like the layers.
add_library(korva_soak_settings OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/e2e/local_app_settings.cpp)
target_compile_options(korva_soak_settings PRIVATE ${KORVA_WARNINGS} ${KORVA_SANITIZER_FLAGS})
target_link_libraries(korva_soak_settings PRIVATE ${KORVA_SOAK_LAYERS})
target_compile_definitions(korva_soak_settings PRIVATE
    KORVA_E2E_SERVER_HOST="127.0.0.1:${KORVA_SOAK_PORT}"
    KORVA_E2E_CA_FILE="${KORVA_SOAK_STATE}/ca/ca.crt")
add_executable(korva_soak
    ${CMAKE_CURRENT_SOURCE_DIR}/soak/soak_main.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/soak/soak_agent.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/soak/soak_agent.h
    ${CMAKE_CURRENT_SOURCE_DIR}/soak/process_census.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/soak/process_census.h
    ${CMAKE_CURRENT_SOURCE_DIR}/support/large_conversation_list.cpp
    $<TARGET_OBJECTS:korva_soak_settings>)
target_compile_options(korva_soak PRIVATE ${KORVA_WARNINGS})
target_link_libraries(korva_soak PRIVATE korva_test_support korva_host_layer ${KORVA_SOAK_LAYERS})
target_compile_definitions(korva_soak PRIVATE
    KORVA_SOAK_STATE="${KORVA_SOAK_STATE}"
    KORVA_SOAK_PORT="${KORVA_SOAK_PORT}"
    KORVA_SOAK_BACKEND_PROGRAM="$<TARGET_FILE:korva_local_backend>")
set_target_properties(korva_soak PROPERTIES UNITY_BUILD OFF)
add_dependencies(korva_soak korva_local_backend)
add_test(NAME soak.two_minutes
    COMMAND unshare -n sh -c "ip link set lo up && exec \"$0\" \"$@\""
        ${CMAKE_SOURCE_DIR}/scripts/with-private-keyring --unlocked $<TARGET_FILE:korva_soak> 120)
# Memory is reported but judged only from a warm-up of minutes (./scripts/soak 30 runs one).
set_tests_properties(soak.two_minutes PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    TIMEOUT 300 LABELS soak RUN_SERIAL TRUE RESOURCE_LOCK korva_soak_tree)
