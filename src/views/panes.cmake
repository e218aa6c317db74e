# The conversation list pane and the chat pane.
list(APPEND KORVA_VIEWS_SOURCES
    views/chat_pane.cpp
    views/chat_pane.h
    views/conversation_list_model.cpp
    views/conversation_list_model.h
    views/conversation_list_pane.cpp
    views/conversation_list_pane.h
    views/conversation_row_delegate.cpp
    views/conversation_row_delegate.h
    views/conversation_row_format.cpp
    views/conversation_row_format.h
    views/pane_parts.cpp
    views/pane_parts.h
    views/window_status_panel_view.cpp
    views/window_status_panel_view.h
)
