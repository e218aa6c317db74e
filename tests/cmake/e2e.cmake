# End-to-end through the real window: the program built for the local back end under Xvfb
# against that back end on its fixed port, in a private network namespace (so the port is this
# run's alone) and a private keyring.
#
# The program is the product's host beside an application library that links the product's
# layers and differs only in its two build settings (e2e/local_app_settings.cpp), in
# build/e2e-local/: no second application build in CI. The back end keeps its state (and the
# CA that program trusts) in build/e2e-backend/.
set(KORVA_E2E_TREE ${CMAKE_BINARY_DIR}/e2e-local)
set(KORVA_E2E_STATE ${CMAKE_BINARY_DIR}/e2e-backend)
get_target_property(KORVA_APP_LIBRARIES korva_app LINK_LIBRARIES)
# korva_e2e_tree(<target> <tree> <state>): the program in <tree>, trusting the CA of the back end
# that keeps its state in <state>. The restarts have a tree and a back end of their own (each
# back end makes its CA afresh at its start), so they run beside the rest of the road.
function(korva_e2e_tree target tree state)
    add_library(${target} SHARED
        ${CMAKE_SOURCE_DIR}/src/main.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/e2e/local_app_settings.cpp)
    # Product code: instrumented like the layers it links.
    target_compile_options(${target} PRIVATE ${KORVA_WARNINGS} ${KORVA_SANITIZER_FLAGS})
    target_link_libraries(${target} PRIVATE ${KORVA_APP_LIBRARIES})
    target_compile_definitions(${target} PRIVATE
        KORVA_E2E_SERVER_HOST="127.0.0.1:18443"
        KORVA_E2E_CA_FILE="${state}/ca/ca.crt")
    set_target_properties(${target} PROPERTIES
        OUTPUT_NAME app PREFIX "" SUFFIX ".so"
        LIBRARY_OUTPUT_DIRECTORY ${tree}/data
        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    # The host finds data/ beside its own (resolved) path: a copy, not a link.
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:korva> ${tree}/korva)
    add_dependencies(${target} korva korva_local_backend)
endfunction()
korva_e2e_tree(korva_app_e2e ${KORVA_E2E_TREE} ${KORVA_E2E_STATE})
set(KORVA_E2E_RESTARTS_TREE ${CMAKE_BINARY_DIR}/e2e-restarts-local)
set(KORVA_E2E_RESTARTS_STATE ${CMAKE_BINARY_DIR}/e2e-restarts-backend)
korva_e2e_tree(korva_app_e2e_restarts ${KORVA_E2E_RESTARTS_TREE} ${KORVA_E2E_RESTARTS_STATE})
add_executable(tests_e2e
    ${CMAKE_CURRENT_SOURCE_DIR}/e2e/window_road_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/e2e/xvfb_screen.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/e2e/xvfb_screen.h
    ${CMAKE_CURRENT_SOURCE_DIR}/e2e/x_input.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/e2e/x_input.h
    ${CMAKE_CURRENT_SOURCE_DIR}/e2e/screen_text.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/e2e/screen_text.h
    # The seed's names and lines, which the road reads off the screen.
    ${CMAKE_SOURCE_DIR}/tools/local-backend/seed_data.cpp)
target_include_directories(tests_e2e PRIVATE ${CMAKE_SOURCE_DIR}/tools/local-backend)
target_compile_options(tests_e2e PRIVATE ${KORVA_WARNINGS})
target_link_libraries(tests_e2e PRIVATE korva_test_support PkgConfig::SQLITE3)
add_dependencies(tests_e2e korva_app_e2e korva_app_e2e_restarts)
target_compile_definitions(tests_e2e PRIVATE
    KORVA_LOCAL_PROGRAM="${KORVA_E2E_TREE}/korva"
    KORVA_LOCAL_BACKEND_PROGRAM="$<TARGET_FILE:korva_local_backend>"
    KORVA_LOCAL_STATE="${KORVA_E2E_STATE}"
    KORVA_E2E_PICTURES="${CMAKE_BINARY_DIR}/e2e-pictures")
add_test(NAME e2e.window
    COMMAND unshare -n sh -c "ip link set lo up && exec \"$0\" \"$@\""
        ${CMAKE_SOURCE_DIR}/scripts/with-private-keyring --unlocked $<TARGET_FILE:tests_e2e>
        --gtest_filter=-WindowRoad.RestartsWhileTheCustomerWrites)
# Ten restarts while the customer writes: about three minutes of its own.
add_test(NAME e2e.restarts
    COMMAND unshare -n sh -c "ip link set lo up && exec \"$0\" \"$@\""
        ${CMAKE_SOURCE_DIR}/scripts/with-private-keyring --unlocked $<TARGET_FILE:tests_e2e>
        --gtest_filter=WindowRoad.RestartsWhileTheCustomerWrites)
# The limits guard against a hang: each step waits for its own events with bounds of its own.
# On two busy cores both have taken close to 480 s (230-270 s on a quiet machine).
set_tests_properties(e2e.restarts PROPERTIES
    ENVIRONMENT "KORVA_IN_PRIVATE_NET=1;KORVA_E2E_PROGRAM=${KORVA_E2E_RESTARTS_TREE}/korva;KORVA_E2E_STATE=${KORVA_E2E_RESTARTS_STATE}"
    TIMEOUT 900 LABELS e2e RESOURCE_LOCK korva_restarts_tree COST 200)
set_tests_properties(e2e.window PROPERTIES
    ENVIRONMENT "KORVA_IN_PRIVATE_NET=1"
    TIMEOUT 900 LABELS e2e RESOURCE_LOCK korva_local_tree
    # The longest test: started first, so a fresh run (no timings yet) does not end on it alone.
    COST 300)
