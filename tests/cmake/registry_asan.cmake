# The sanitizer suite: test programs built once more with AddressSanitizer, label "asan".
# A controller freed while a coroutine or a caller still runs in it, or a temporary destroyed
# twice inside a co_await, shows up as a use after free or a double free.
set(KORVA_ASAN_FLAGS -fsanitize=address -fno-omit-frame-pointer)

# The registry's lifetime tests: only the sources the tests need, all of them instrumented.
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

# The network and services tests against an instrumented copy of the application library:
# the same sources, definitions and packages as korva_core (its resources are shared as they
# are, they hold no code).
get_target_property(KORVA_CORE_SOURCES korva_core SOURCES)
list(FILTER KORVA_CORE_SOURCES INCLUDE REGEX "^${CMAKE_SOURCE_DIR}/src/.*\\.(cpp|h)$")
get_target_property(KORVA_CORE_LIBRARIES korva_core INTERFACE_LINK_LIBRARIES)
# GCC's flow analysis under the sanitizer reports uninitialised reads inside Qt's and the
# standard library's inline code that the plain build does not; the plain build keeps the check.
set(KORVA_ASAN_WARNINGS ${KORVA_WARNINGS} -Wno-maybe-uninitialized)
add_library(korva_core_asan STATIC ${KORVA_CORE_SOURCES})
target_include_directories(korva_core_asan PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_include_directories(korva_core_asan SYSTEM PUBLIC ${MPV_INCLUDE_DIRS})
target_compile_definitions(korva_core_asan PUBLIC $<TARGET_PROPERTY:korva_core,INTERFACE_COMPILE_DEFINITIONS>)
target_compile_options(korva_core_asan PRIVATE ${KORVA_ASAN_WARNINGS} PUBLIC ${KORVA_ASAN_FLAGS})
target_link_options(korva_core_asan PUBLIC ${KORVA_ASAN_FLAGS})
target_link_libraries(korva_core_asan PUBLIC ${KORVA_CORE_LIBRARIES})

file(GLOB_RECURSE KORVA_TEST_SUPPORT_ASAN CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/*.h)
add_library(korva_test_support_asan STATIC ${KORVA_TEST_SUPPORT_ASAN})
target_include_directories(korva_test_support_asan PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_options(korva_test_support_asan PRIVATE ${KORVA_ASAN_WARNINGS})
target_compile_definitions(korva_test_support_asan PUBLIC
    $<TARGET_PROPERTY:korva_test_support,INTERFACE_COMPILE_DEFINITIONS>)
target_link_libraries(korva_test_support_asan PUBLIC
    korva_core_asan Qt6::Test Qt6::HttpServer GTest::gtest GTest::gmock)

foreach(dir IN ITEMS network services)
    file(GLOB_RECURSE dir_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    set(target tests_${dir}_asan)
    add_executable(${target} ${dir_tests} ${CMAKE_CURRENT_SOURCE_DIR}/asan/asan_options.cpp)
    target_compile_options(${target} PRIVATE ${KORVA_ASAN_WARNINGS})
    target_link_libraries(${target} PRIVATE korva_test_support_asan)
    gtest_discover_tests(${target}
        TEST_PREFIX "${dir}_asan."
        DISCOVERY_TIMEOUT 120
        PROPERTIES TIMEOUT 300 LABELS asan ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endforeach()
# The key-value store's crash test kills the plain helper; the instrumented suite uses it too.
if(TARGET kv_crash_writer)
    add_dependencies(tests_services_asan kv_crash_writer)
    target_compile_definitions(tests_services_asan PRIVATE KORVA_KV_CRASH_WRITER="$<TARGET_FILE:kv_crash_writer>")
endif()
