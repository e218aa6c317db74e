# The chat body: the message list, its bubbles, the message menu and the quotes.
list(APPEND KORVA_VIEWS_SOURCES
    views/chat/bubble_layout.cpp
    views/chat/bubble_layout.h
    views/chat/bubble_media.cpp
    views/chat/bubble_media.h
    views/chat/bubble_painter.cpp
    views/chat/bubble_painter.h
    views/chat/chat_body.cpp
    views/chat/chat_body.h
    views/chat/chat_rows_model.cpp
    views/chat/chat_rows_model.h
    views/chat/chat_view.cpp
    views/chat/chat_view.h
    views/chat/chat_view_port.h
    views/chat/message_bubble_delegate.cpp
    views/chat/message_bubble_delegate.h
    views/chat/message_bubble_facts.cpp
    views/chat/message_bubble_facts.h
    views/chat/message_context_menu.cpp
    views/chat/message_context_menu.h
    views/chat/message_list_view.cpp
    views/chat/message_list_view.h
    views/chat/quote_description.cpp
    views/chat/quote_description.h
    views/chat/quote_message_preview.cpp
    views/chat/quote_message_preview.h
    views/chat/send_error_details.cpp
    views/chat/send_error_details.h
    views/chat/sent_status_icon.cpp
    views/chat/sent_status_icon.h
    views/chat/translation_language_sheet.cpp
    views/chat/translation_language_sheet.h
)

# The view on the chat controller, once it is in the tree; the media widgets (composer, preview
# bar, bubble media) join it when their files are there too.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/../../controllers/chat_controller.h)
    list(APPEND KORVA_VIEWS_SOURCES
        views/chat/chat_controller_port.cpp
        views/chat/chat_controller_port.h
    )
    if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/chat_media_binding.h AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/chat_bubble_media.h)
        set_source_files_properties(views/chat/chat_controller_port.cpp PROPERTIES COMPILE_DEFINITIONS KORVA_CHAT_MEDIA=1)
    endif()
endif()
