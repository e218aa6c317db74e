# The chat's media, composer and banner widgets.
list(APPEND KORVA_VIEWS_SOURCES
    widgets/chat/ai_host_banner.cpp
    widgets/chat/ai_host_banner.h
    widgets/chat/audio_player_widget.cpp
    widgets/chat/audio_player_widget.h
    widgets/chat/chat_media_painter.cpp
    widgets/chat/chat_media_painter.h
    widgets/chat/elided_text_label.cpp
    widgets/chat/elided_text_label.h
    widgets/chat/full_screen_video_player.cpp
    widgets/chat/full_screen_video_player.h
    widgets/chat/image_cache.cpp
    widgets/chat/image_cache.h
    widgets/chat/image_preview_page.cpp
    widgets/chat/image_preview_page.h
    widgets/chat/media_choice_dialog.cpp
    widgets/chat/media_choice_dialog.h
    widgets/chat/media_glyphs.cpp
    widgets/chat/media_glyphs.h
    widgets/chat/media_page.cpp
    widgets/chat/media_page.h
    widgets/chat/media_url_policy.cpp
    widgets/chat/media_url_policy.h
    widgets/chat/message_input_bar.cpp
    widgets/chat/message_input_bar.h
    widgets/chat/quote_audio_controller.cpp
    widgets/chat/quote_audio_controller.h
    widgets/chat/surface_card.cpp
    widgets/chat/surface_card.h
    widgets/chat/translate_preview_bar.cpp
    widgets/chat/translate_preview_bar.h
    widgets/chat/video_frame_service.cpp
    widgets/chat/video_frame_service.h
)

# The bubbles' media interface is the chat body's; the real filling builds beside it.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/bubble_media.h)
    list(APPEND KORVA_VIEWS_SOURCES
        widgets/chat/chat_bubble_media.cpp
        widgets/chat/chat_bubble_media.h
    )
endif()

# The bindings to the chat controller build once the controller is there.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/../../controllers/chat_controller.h)
    list(APPEND KORVA_VIEWS_SOURCES
        widgets/chat/chat_media_binding.cpp
        widgets/chat/chat_media_binding.h
    )
endif()
