# The chat's media, composer and banner widgets.
list(APPEND KORVA_VIEWS_SOURCES
    views/chat/ai_host_banner.cpp
    views/chat/ai_host_banner.h
    views/chat/audio_player_widget.cpp
    views/chat/audio_player_widget.h
    views/chat/chat_media_painter.cpp
    views/chat/chat_media_painter.h
    views/chat/elided_text_label.cpp
    views/chat/elided_text_label.h
    views/chat/full_screen_video_player.cpp
    views/chat/full_screen_video_player.h
    views/chat/image_cache.cpp
    views/chat/image_cache.h
    views/chat/image_preview_page.cpp
    views/chat/image_preview_page.h
    views/chat/media_choice_dialog.cpp
    views/chat/media_choice_dialog.h
    views/chat/media_glyphs.cpp
    views/chat/media_glyphs.h
    views/chat/media_page.cpp
    views/chat/media_page.h
    views/chat/media_url_policy.cpp
    views/chat/media_url_policy.h
    views/chat/message_input_bar.cpp
    views/chat/message_input_bar.h
    views/chat/quote_audio_controller.cpp
    views/chat/quote_audio_controller.h
    views/chat/surface_card.cpp
    views/chat/surface_card.h
    views/chat/translate_preview_bar.cpp
    views/chat/translate_preview_bar.h
    views/chat/video_frame_service.cpp
    views/chat/video_frame_service.h
)

# The bubbles' media interface is the chat body's; the real filling builds beside it.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/bubble_media.h)
    list(APPEND KORVA_VIEWS_SOURCES
        views/chat/chat_bubble_media.cpp
        views/chat/chat_bubble_media.h
    )
endif()

# The bindings to the chat controller build once the controller is there.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/../../controllers/chat_controller.h)
    list(APPEND KORVA_VIEWS_SOURCES
        views/chat/chat_media_binding.cpp
        views/chat/chat_media_binding.h
    )
endif()
