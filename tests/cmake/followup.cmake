# Follow-up file: the helper that the crash and two-writer tests run as separate processes.
add_executable(followup_writer ${CMAKE_CURRENT_SOURCE_DIR}/followup/followup_writer.cpp)
target_compile_options(followup_writer PRIVATE ${KORVA_WARNINGS})
target_link_libraries(followup_writer PRIVATE korva_application)
foreach(target IN ITEMS tests_business tests_views)
    add_dependencies(${target} followup_writer)
    target_compile_definitions(${target} PRIVATE KORVA_FOLLOWUP_WRITER="$<TARGET_FILE:followup_writer>")
endforeach()
