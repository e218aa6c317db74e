list(APPEND KORVA_VIEWS_SOURCES
    views/contact_editor_drawer.cpp
    views/contact_editor_drawer.h
    views/contact_view_parts.cpp
    views/contact_view_parts.h
    views/contacts_page.cpp
    views/contacts_page.h
)
