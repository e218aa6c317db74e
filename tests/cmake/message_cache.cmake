# Message cache: the helper that the crash test kills in the middle of a transaction.

add_executable(message_cache_crash_writer ${CMAKE_CURRENT_SOURCE_DIR}/message_cache/crash_writer.cpp)
target_compile_options(message_cache_crash_writer PRIVATE ${KORVA_WARNINGS})
target_link_libraries(message_cache_crash_writer PRIVATE korva_live)
if(TARGET tests_live)
    add_dependencies(tests_live message_cache_crash_writer)
    target_compile_definitions(tests_live PRIVATE
        KORVA_MESSAGE_CACHE_CRASH_WRITER="$<TARGET_FILE:message_cache_crash_writer>")
endif()
