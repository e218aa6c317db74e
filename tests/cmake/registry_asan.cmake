# The registry's lifetime tests once more under AddressSanitizer: a controller freed while a
# coroutine or a caller still runs in it shows up as a use after free. Only the sources the
# tests need are built, all of them instrumented.
set(KORVA_ASAN_FLAGS -fsanitize=address -fno-omit-frame-pointer)
add_executable(tests_registry_asan
    ${CMAKE_SOURCE_DIR}/src/app/dependency_registry.cpp
    ${CMAKE_SOURCE_DIR}/src/app/dependency_registry.h
    ${CMAKE_SOURCE_DIR}/src/app/router.cpp
    ${CMAKE_SOURCE_DIR}/src/app/router.h
    ${CMAKE_SOURCE_DIR}/src/app/page_host.cpp
    ${CMAKE_SOURCE_DIR}/src/app/page_host.h
    ${CMAKE_SOURCE_DIR}/src/utils/logger.cpp
    ${CMAKE_SOURCE_DIR}/src/utils/async.cpp
    ${CMAKE_SOURCE_DIR}/src/utils/app_paths.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/app/registry_lifetime_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/support/test_main.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/asan/asan_options.cpp)
target_include_directories(tests_registry_asan PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
# The sanitizer build links no key-value store; the test main skips its set-up.
target_compile_definitions(tests_registry_asan PRIVATE QT_NO_KEYWORDS KORVA_TEST_WITHOUT_STORAGE)
target_compile_options(tests_registry_asan PRIVATE ${KORVA_WARNINGS} ${KORVA_ASAN_FLAGS})
target_link_options(tests_registry_asan PRIVATE ${KORVA_ASAN_FLAGS})
target_link_libraries(tests_registry_asan PRIVATE
    Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Test QCoro6::Core GTest::gtest GTest::gmock)
gtest_discover_tests(tests_registry_asan
    TEST_PREFIX "registry_asan."
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120 LABELS asan ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
