# The local back end, started as its own program, against the real services (tests/tools/).
if(TARGET korva_local_backend)
    # The seed's timeline is also checked in-process, at fixed moments of the day.
    add_executable(tests_tools ${CMAKE_CURRENT_SOURCE_DIR}/tools/local_backend_test.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/tools/seed_timeline_test.cpp
        ${CMAKE_SOURCE_DIR}/tools/local-backend/seed_data.cpp)
    target_compile_options(tests_tools PRIVATE ${KORVA_WARNINGS})
    target_link_libraries(tests_tools PRIVATE korva_test_support korva_application)
    target_compile_definitions(tests_tools PRIVATE KORVA_LOCAL_BACKEND="$<TARGET_FILE:korva_local_backend>")
    add_dependencies(tests_tools korva_local_backend)
    korva_add_gtest_suites(tests_tools PREFIX "tools." TIMEOUT 900 PROPERTIES LABELS tools)
endif()
