# The audio probe, player and coordinator once more under AddressSanitizer: probes outliving
# their helper, players deleted with a load pending and mpv's wake-ups show up as a use after
# free. Only the sources the tests need are built, all of them instrumented.
set(KORVA_AUDIO_ASAN_FLAGS -fsanitize=address -fno-omit-frame-pointer)
add_executable(tests_audio_asan
    ${CMAKE_SOURCE_DIR}/src/services/audio_backend.cpp
    ${CMAKE_SOURCE_DIR}/src/services/audio_coordinator.cpp
    ${CMAKE_SOURCE_DIR}/src/services/audio_duration_helper.cpp
    ${CMAKE_SOURCE_DIR}/src/services/audio_player.h
    ${CMAKE_SOURCE_DIR}/src/services/mpv_audio_player.cpp
    ${CMAKE_SOURCE_DIR}/src/services/mpv_audio_player.h
    ${CMAKE_SOURCE_DIR}/src/utils/completion.h
    ${CMAKE_SOURCE_DIR}/src/utils/async.cpp
    ${CMAKE_SOURCE_DIR}/src/utils/logger.cpp
    ${CMAKE_SOURCE_DIR}/src/utils/app_paths.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/services/audio_coordinator_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/services/audio_duration_helper_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/services/mpv_audio_player_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/support/fake_media_server.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/support/test_ca.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/support/test_main.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/asan/asan_options.cpp)
target_include_directories(tests_audio_asan PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
target_include_directories(tests_audio_asan SYSTEM PRIVATE ${MPV_INCLUDE_DIRS})
target_compile_definitions(tests_audio_asan PRIVATE QT_NO_KEYWORDS KORVA_TEST_WITHOUT_STORAGE
    KORVA_TEST_SCRIPTS_DIR="${CMAKE_SOURCE_DIR}/scripts" KORVA_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
target_compile_options(tests_audio_asan PRIVATE ${KORVA_WARNINGS} ${KORVA_AUDIO_ASAN_FLAGS})
target_link_options(tests_audio_asan PRIVATE ${KORVA_AUDIO_ASAN_FLAGS})
target_link_libraries(tests_audio_asan PRIVATE
    Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::Test QCoro6::Core GTest::gtest GTest::gmock
    ${CMAKE_DL_LIBS})
gtest_discover_tests(tests_audio_asan
    TEST_PREFIX "audio_asan."
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120 LABELS asan ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
