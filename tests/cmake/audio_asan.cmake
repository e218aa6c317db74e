# The audio probe, player and coordinator once more under AddressSanitizer: probes outliving
# their helper, players deleted with a load pending and mpv's wake-ups show up as a use after
# free. They run in the whole-tree sanitizer build (KORVA_ASAN, preset "asan").
if(KORVA_ASAN)
    add_executable(tests_audio_asan
        ${CMAKE_CURRENT_SOURCE_DIR}/services/audio_coordinator_test.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/services/audio_duration_helper_test.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/services/mpv_audio_player_test.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/asan/asan_options.cpp)
    target_compile_options(tests_audio_asan PRIVATE ${KORVA_WARNINGS})
    target_link_libraries(tests_audio_asan PRIVATE korva_test_support korva_live)
    gtest_discover_tests(tests_audio_asan
        TEST_PREFIX "audio_asan."
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 120 LABELS asan ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endif()
