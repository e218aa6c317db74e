# The conversation list pane and the chat pane.
list(APPEND KORVA_VIEWS_SOURCES
    views/chat/chat_pane.cpp
    views/chat/chat_pane.h
    views/conversations/conversation_list_model.cpp
    views/conversations/conversation_list_model.h
    views/conversations/conversation_list_pane.cpp
    views/conversations/conversation_list_pane.h
    views/conversations/conversation_row_delegate.cpp
    views/conversations/conversation_row_delegate.h
    views/conversations/conversation_row_format.cpp
    views/conversations/conversation_row_format.h
    views/main/pane_parts.cpp
    views/main/pane_parts.h
    views/chat/window_status_panel_view.cpp
    views/chat/window_status_panel_view.h
)

# The factories for the main window need its parts table and the chat controller; until both
# are in the tree, a stand-in that mounts nothing is built.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/main_window_parts.h AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/../../controllers/chat_controller.h)
    list(APPEND KORVA_VIEWS_SOURCES views/main/panes_mount.cpp views/main/panes_mount.h)
else()
    list(APPEND KORVA_VIEWS_SOURCES views/main/panes_mount_pending.cpp views/main/panes_mount.h)
endif()

# The chat widgets' view in the pane, once it and the factories above are in the tree; the
# media widgets' AI-hosting banner joins it when its files are there too.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/main_window_parts.h
   AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/../../controllers/chat_controller.h
   AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/../chat/chat_controller_port.h)
    list(APPEND KORVA_VIEWS_SOURCES views/chat/panes_chat_view.cpp views/chat/panes_chat_view.h)
    if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/../chat/ai_host_banner.h
       AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/../chat/chat_media_binding.h)
        set_source_files_properties(views/chat/panes_chat_view.cpp PROPERTIES COMPILE_DEFINITIONS KORVA_CHAT_BANNER=1)
    endif()
else()
    list(APPEND KORVA_VIEWS_SOURCES views/chat/panes_chat_view_pending.cpp views/chat/panes_chat_view.h)
endif()
