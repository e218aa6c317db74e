list(APPEND KORVA_VIEWS_SOURCES
    storage/followup_file.cpp
    storage/followup_file.h
    storage/followup_file_win32.cpp
    storage/followup_file_win32.h
    views/contacts/followup_identity.cpp
    views/contacts/followup_identity.h
    storage/followup_local_store.cpp
    storage/followup_local_store.h
    views/contacts/followup_timeline_card.cpp
    views/contacts/followup_timeline_card.h
    views/contacts/followup_todo_card.cpp
    views/contacts/followup_todo_card.h
)
# Outside the batches: <windows.h> and its macros stay out of the Qt files.
set_source_files_properties(storage/followup_file_win32.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
