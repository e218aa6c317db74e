# The registry's lifetime tests once more under AddressSanitizer: a controller freed while a
# coroutine or a caller still runs in it shows up as a use after free. They run in the
# whole-tree sanitizer build (KORVA_ASAN, preset "asan"), where every layer is instrumented.
if(KORVA_ASAN)
    add_executable(tests_registry_asan
        ${CMAKE_CURRENT_SOURCE_DIR}/app/framework/registry_lifetime_test.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/asan/asan_options.cpp)
    target_compile_options(tests_registry_asan PRIVATE ${KORVA_WARNINGS})
    target_link_libraries(tests_registry_asan PRIVATE korva_test_support korva_application)
    gtest_discover_tests(tests_registry_asan
        TEST_PREFIX "registry_asan."
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 120 LABELS asan ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endif()
