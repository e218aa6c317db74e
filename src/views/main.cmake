list(APPEND KORVA_VIEWS_SOURCES
    views/chat_page.cpp
    views/chat_page.h
    views/desktop_project_popover.cpp
    views/desktop_project_popover.h
    views/desktop_rail.cpp
    views/desktop_rail.h
    views/desktop_shortcuts.cpp
    views/desktop_shortcuts.h
    views/main_page_desktop.cpp
    views/main_page_desktop.h
    views/main_window_parts.cpp
    views/main_window_parts.h
    views/motion.cpp
    views/motion.h
)
