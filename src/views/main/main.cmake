list(APPEND KORVA_VIEWS_SOURCES
    views/main/chat_page.cpp
    views/main/chat_page.h
    views/main/desktop_project_popover.cpp
    views/main/desktop_project_popover.h
    views/main/desktop_rail.cpp
    views/main/desktop_rail.h
    views/main/desktop_shortcuts.cpp
    views/main/desktop_shortcuts.h
    views/main/main_page_desktop.cpp
    views/main/main_page_desktop.h
    views/main/main_window_parts.cpp
    views/main/main_window_parts.h
    views/main/motion.cpp
    views/main/motion.h
)
