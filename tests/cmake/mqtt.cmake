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
    # Each suite runs inside the broker's namespace (the listing runs plainly).
    # Tests of the suites named *Restart* kill and restart a spare broker: the reliability
    # run has one to itself, the others share the second, one at a time.
    korva_add_gtest_suites(tests_broker
        PREFIX "broker."
        FILTER "-*Restart*:*LongOutage*"
        EXECUTOR ${KORVA_BROKER_SCRIPT} exec ${KORVA_BROKER_DIR}
        TIMEOUT 360
        PROPERTIES LABELS broker FIXTURES_REQUIRED korva_broker)
    korva_add_gtest_suites(tests_broker
        PREFIX "broker."
        FILTER "*Restart*-*Reliability*"
        EXECUTOR ${KORVA_BROKER_SCRIPT} exec ${KORVA_BROKER_DIR}
        TIMEOUT 360
        PROPERTIES LABELS broker FIXTURES_REQUIRED korva_broker
            RESOURCE_LOCK korva_spare2_broker)
    korva_add_gtest_suites(tests_broker
        PREFIX "broker."
        FILTER "*Reliability*"
        EXECUTOR ${KORVA_BROKER_SCRIPT} exec ${KORVA_BROKER_DIR}
        TIMEOUT 360
        PROPERTIES LABELS broker FIXTURES_REQUIRED korva_broker
            RESOURCE_LOCK korva_spare_broker)

    # A broker down for 75 s, then the wait for the reconnection (5 s there, and the connection).
    korva_add_gtest_suites(tests_broker
        PREFIX "broker."
        FILTER "*LongOutage*"
        EXECUTOR ${KORVA_BROKER_SCRIPT} exec ${KORVA_BROKER_DIR}
        TIMEOUT 240
        PROPERTIES LABELS broker FIXTURES_REQUIRED korva_broker
            RESOURCE_LOCK korva_spare2_broker COST 150)

    add_test(NAME broker_start COMMAND ${KORVA_BROKER_SCRIPT} start ${KORVA_BROKER_DIR})
    add_test(NAME broker_stop COMMAND ${KORVA_BROKER_SCRIPT} stop ${KORVA_BROKER_DIR})
    set_tests_properties(broker_start PROPERTIES FIXTURES_SETUP korva_broker TIMEOUT 60)
    set_tests_properties(broker_stop PROPERTIES FIXTURES_CLEANUP korva_broker TIMEOUT 60)
endif()
