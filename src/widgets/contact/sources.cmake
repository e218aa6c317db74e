list(APPEND KORVA_VIEWS_SOURCES
    widgets/contact/followup_file.cpp
    widgets/contact/followup_file.h
    widgets/contact/followup_file_win32.cpp
    widgets/contact/followup_file_win32.h
    widgets/contact/followup_identity.cpp
    widgets/contact/followup_identity.h
    widgets/contact/followup_local_store.cpp
    widgets/contact/followup_local_store.h
    widgets/contact/followup_timeline_card.cpp
    widgets/contact/followup_timeline_card.h
    widgets/contact/followup_todo_card.cpp
    widgets/contact/followup_todo_card.h
)
# Outside the batches: <windows.h> and its macros stay out of the Qt files.
set_source_files_properties(widgets/contact/followup_file_win32.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
