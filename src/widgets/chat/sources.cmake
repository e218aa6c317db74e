# The chat body: the message list, its bubbles, the message menu and the quotes.
list(APPEND KORVA_VIEWS_SOURCES
    widgets/chat/bubble_layout.cpp
    widgets/chat/bubble_layout.h
    widgets/chat/bubble_media.cpp
    widgets/chat/bubble_media.h
    widgets/chat/bubble_painter.cpp
    widgets/chat/bubble_painter.h
    widgets/chat/chat_body.cpp
    widgets/chat/chat_body.h
    widgets/chat/chat_rows_model.cpp
    widgets/chat/chat_rows_model.h
    widgets/chat/chat_view.cpp
    widgets/chat/chat_view.h
    widgets/chat/chat_view_port.h
    widgets/chat/message_bubble_delegate.cpp
    widgets/chat/message_bubble_delegate.h
    widgets/chat/message_bubble_facts.cpp
    widgets/chat/message_bubble_facts.h
    widgets/chat/message_context_menu.cpp
    widgets/chat/message_context_menu.h
    widgets/chat/message_list_view.cpp
    widgets/chat/message_list_view.h
    widgets/chat/quote_description.cpp
    widgets/chat/quote_description.h
    widgets/chat/quote_message_preview.cpp
    widgets/chat/quote_message_preview.h
    widgets/chat/send_error_details.cpp
    widgets/chat/send_error_details.h
    widgets/chat/sent_status_icon.cpp
    widgets/chat/sent_status_icon.h
    widgets/chat/translation_language_sheet.cpp
    widgets/chat/translation_language_sheet.h
)

# The view on the chat controller, once it is in the tree; the media widgets (composer, preview
# bar, bubble media) join it when their files are there too.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/../../controllers/chat_controller.h)
    list(APPEND KORVA_VIEWS_SOURCES
        widgets/chat/chat_controller_port.cpp
        widgets/chat/chat_controller_port.h
    )
    if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/chat_media_binding.h AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/chat_bubble_media.h)
        set_source_files_properties(widgets/chat/chat_controller_port.cpp PROPERTIES COMPILE_DEFINITIONS KORVA_CHAT_MEDIA=1)
    endif()
endif()
