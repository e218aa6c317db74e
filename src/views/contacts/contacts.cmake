list(APPEND KORVA_VIEWS_SOURCES
    views/contacts/contact_editor_drawer.cpp
    views/contacts/contact_editor_drawer.h
    views/contacts/contact_view_parts.cpp
    views/contacts/contact_view_parts.h
    views/contacts/contacts_page.cpp
    views/contacts/contacts_page.h
)
