# Broker tests: a real mosquitto (websockets over TLS, password file) started by a fixture
# inside a private network namespace; every test of tests_broker runs inside it too.
set(KORVA_BROKER_SCRIPT ${CMAKE_SOURCE_DIR}/scripts/test-broker.sh)
set(KORVA_BROKER_DIR ${CMAKE_BINARY_DIR}/test-broker)

file(GLOB_RECURSE KORVA_BROKER_TESTS CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/broker/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/broker/*.h)
if(KORVA_BROKER_TESTS)
    add_executable(tests_broker ${KORVA_BROKER_TESTS})
    target_compile_options(tests_broker PRIVATE ${KORVA_WARNINGS})
    target_link_libraries(tests_broker PRIVATE korva_test_support korva_live)
    target_compile_definitions(tests_broker PRIVATE
        KORVA_BROKER_SCRIPT="${KORVA_BROKER_SCRIPT}" KORVA_BROKER_DIR="${KORVA_BROKER_DIR}")
    # Runs each test inside the broker's namespace (and plainly when there is none, as at
    # test discovery during the build).
    set_target_properties(tests_broker PROPERTIES
        CROSSCOMPILING_EMULATOR "${KORVA_BROKER_SCRIPT};exec;${KORVA_BROKER_DIR}")
    # Tests of the suites named *Restart* kill and restart a spare broker: the reliability
    # run has one to itself, the others share the second, one at a time.
    gtest_discover_tests(tests_broker
        TEST_PREFIX "broker."
        TEST_FILTER "-*Restart*:*LongOutage*"
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 120 LABELS broker FIXTURES_REQUIRED korva_broker)
    gtest_discover_tests(tests_broker
        TEST_PREFIX "broker."
        TEST_FILTER "*Restart*-*Reliability*"
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 120 LABELS broker FIXTURES_REQUIRED korva_broker
            RESOURCE_LOCK korva_spare2_broker)
    gtest_discover_tests(tests_broker
        TEST_PREFIX "broker."
        TEST_FILTER "*Reliability*"
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 120 LABELS broker FIXTURES_REQUIRED korva_broker
            RESOURCE_LOCK korva_spare_broker)

    # A broker down for 75 s, then the wait for the reconnection (its delays' cap, 60 s).
    gtest_discover_tests(tests_broker
        TEST_PREFIX "broker."
        TEST_FILTER "*LongOutage*"
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 240 LABELS broker FIXTURES_REQUIRED korva_broker
            RESOURCE_LOCK korva_spare2_broker COST 150)

    add_test(NAME broker_start COMMAND ${KORVA_BROKER_SCRIPT} start ${KORVA_BROKER_DIR})
    add_test(NAME broker_stop COMMAND ${KORVA_BROKER_SCRIPT} stop ${KORVA_BROKER_DIR})
    set_tests_properties(broker_start PROPERTIES FIXTURES_SETUP korva_broker TIMEOUT 60)
    set_tests_properties(broker_stop PROPERTIES FIXTURES_CLEANUP korva_broker TIMEOUT 60)
endif()
