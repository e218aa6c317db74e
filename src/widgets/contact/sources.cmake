list(APPEND KORVA_VIEWS_SOURCES
    widgets/contact/followup_file.cpp
    widgets/contact/followup_file.h
    widgets/contact/followup_local_store.cpp
    widgets/contact/followup_local_store.h
)
