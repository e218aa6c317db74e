# The sign-in, profile, settings and project pages.
list(APPEND KORVA_VIEWS_SOURCES
    views/caps_lock_win32.cpp
    views/caps_lock_win32.h
    views/login_page.cpp
    views/login_page.h
    views/page_glyphs.cpp
    views/page_glyphs.h
    views/page_parts.cpp
    views/page_parts.h
    views/password_line_edit.cpp
    views/password_line_edit.h
    views/profile_page.cpp
    views/profile_page.h
    views/project_page.cpp
    views/project_page.h
    views/settings_page.cpp
    views/settings_page.h
    views/interface_language.cpp
    views/interface_language.h)
# Outside the batches: <windows.h> and its macros stay out of the Qt files.
set_source_files_properties(views/caps_lock_win32.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
