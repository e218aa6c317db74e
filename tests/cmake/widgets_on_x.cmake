# The video frames once more on an X server (a private Xvfb, the xcb platform): there the first
# conversion of a frame to a picture takes long enough to matter, which the offscreen platform
# never shows. Alone in its program, so that conversion is the process's first.
if(TARGET tests_views)
    add_test(NAME views.VideoFramesOnX
        COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-xvfb $<TARGET_FILE:tests_views>
            --gtest_filter=VideoFramesTest.AVideoWithASoundTrackGetsItsFrame)
    set_tests_properties(views.VideoFramesOnX PROPERTIES TIMEOUT 120 LABELS "views;xvfb")
endif()
