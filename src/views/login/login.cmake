# The sign-in, profile, settings and project pages.
list(APPEND KORVA_VIEWS_SOURCES
    views/login/caps_lock_win32.cpp
    views/login/caps_lock_win32.h
    views/login/login_page.cpp
    views/login/login_page.h
    views/pages/page_glyphs.cpp
    views/pages/page_glyphs.h
    views/pages/page_parts.cpp
    views/pages/page_parts.h
    views/login/password_line_edit.cpp
    views/login/password_line_edit.h
    views/pages/profile_page.cpp
    views/pages/profile_page.h
    views/pages/project_page.cpp
    views/pages/project_page.h
    views/pages/settings_page.cpp
    views/pages/settings_page.h
    views/pages/interface_language.cpp
    views/pages/interface_language.h)
# Outside the batches: <windows.h> and its macros stay out of the Qt files.
set_source_files_properties(views/login/caps_lock_win32.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
