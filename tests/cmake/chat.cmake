# The chat road of tests_controllers, inside the broker fixture's network namespace with its
# mosquitto (see mqtt.cmake); the plain run of that suite skips itself. The broker peer's
# source is added by workspace.cmake.
if(TARGET tests_controllers AND EXISTS ${CMAKE_SOURCE_DIR}/tests/broker/broker_peer.cpp)
    add_test(NAME controllers.ChatRoad
        COMMAND ${CMAKE_SOURCE_DIR}/scripts/test-broker.sh exec ${CMAKE_BINARY_DIR}/test-broker
            $<TARGET_FILE:tests_controllers> --gtest_filter=ChatRoad.*)
    set_tests_properties(controllers.ChatRoad PROPERTIES
        ENVIRONMENT "KORVA_IN_BROKER_NAMESPACE=1;QT_QPA_PLATFORM=offscreen"
        FIXTURES_REQUIRED korva_broker TIMEOUT 120 LABELS "controllers;broker")
endif()
