# The main-window road of tests_controllers once more, inside the broker fixture's network
# namespace with its mosquitto (see mqtt.cmake); the plain run of that suite skips itself.
if(TARGET tests_controllers AND EXISTS ${CMAKE_SOURCE_DIR}/tests/broker/broker_peer.cpp)
    target_sources(tests_controllers PRIVATE ${CMAKE_SOURCE_DIR}/tests/broker/broker_peer.cpp)
    target_compile_definitions(tests_controllers PRIVATE
        KORVA_BROKER_SCRIPT="${CMAKE_SOURCE_DIR}/scripts/test-broker.sh"
        KORVA_BROKER_DIR="${CMAKE_BINARY_DIR}/test-broker")
    add_test(NAME controllers.MainWindowRoad
        COMMAND ${CMAKE_SOURCE_DIR}/scripts/test-broker.sh exec ${CMAKE_BINARY_DIR}/test-broker
            $<TARGET_FILE:tests_controllers> --gtest_filter=MainWindowRoad.*)
    set_tests_properties(controllers.MainWindowRoad PROPERTIES
        ENVIRONMENT "KORVA_IN_BROKER_NAMESPACE=1;QT_QPA_PLATFORM=offscreen"
        FIXTURES_REQUIRED korva_broker TIMEOUT 120 LABELS "controllers;broker")
    # The same road with every part of the window the app mounts.
    add_test(NAME controllers.WholeWindowRoad
        COMMAND ${CMAKE_SOURCE_DIR}/scripts/test-broker.sh exec ${CMAKE_BINARY_DIR}/test-broker
            $<TARGET_FILE:tests_controllers> --gtest_filter=WholeWindowRoad.*)
    set_tests_properties(controllers.WholeWindowRoad PROPERTIES
        ENVIRONMENT "KORVA_IN_BROKER_NAMESPACE=1;QT_QPA_PLATFORM=offscreen"
        FIXTURES_REQUIRED korva_broker TIMEOUT 120 LABELS "controllers;broker")
endif()
