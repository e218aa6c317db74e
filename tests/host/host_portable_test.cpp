/*
 * Checks host helpers by input and result alone: scaling the start window, choosing a dark frame,
 * converting UTF-16, checking UTF-8 and registering plugins. The scaling and text tests walk
 * tables of cases, so a new case is one more row. The two plugin tests build on each other: one
 * pins pluginOrder() to a written-out list, the other compares what gets registered with
 * pluginOrder().
 */
#include "host/application_loader.h"
#include "host/host_portable.h"

#include <gtest/gtest.h>

using namespace korva::host;

TEST(HostPortable, WindowRectangleFollowsTheMonitorDpi) {
    struct Case {
        unsigned dpi;
        Rect expected;
    };
    // Each number is the logical one times dpi / 96. At 120 the factor is 1.25, so 1280 becomes
    // 1600 and 10 becomes 12.5, cut to 12.
    const Case cases[] = {
        {96, {10, 10, 1280, 720}},
        {120, {12, 12, 1600, 900}},
        {144, {15, 15, 1920, 1080}},
        {192, {20, 20, 2560, 1440}},
        {100, {10, 10, 1333, 750}}, // 10.41, 1333.3, 750: truncated, never
                                    // rounded
        {72, {7, 7, 960, 540}},     // 7.5 truncates down
    };
    for (const Case& c : cases)
        EXPECT_EQ(scaleForDpi(kWindowLogical, c.dpi), c.expected) << "dpi " << c.dpi;
}

TEST(HostPortable, FrameIsDarkOnlyWhenAppsUseTheDarkTheme) {
    EXPECT_EQ(darkFrameFor(std::nullopt), std::nullopt); // absent: leave the frame alone
    // Zero alone means dark here; 1 and 2 both give false, which differs from the empty answer for
    // an absent value.
    EXPECT_EQ(darkFrameFor(0u), std::optional<bool>(true));
    EXPECT_EQ(darkFrameFor(1u), std::optional<bool>(false));
    EXPECT_EQ(darkFrameFor(2u), std::optional<bool>(false));
}

TEST(HostPortable, Utf16ToUtf8RefusesUnpairedSurrogates) {
    struct Case {
        std::u16string in;
        std::string out;
    };
    const Case cases[] = {
        {u"", ""},
        {u"two words", "two words"},
        {u"h\u00e9llo", "h\xc3\xa9llo"},
        {u"\u4e2d\u6587", "\xe4\xb8\xad\xe6\x96\x87"},
        {u"\U0001F600", "\xf0\x9f\x98\x80"},
        {std::u16string(1, char16_t(0xD83D)), ""},                     // high alone
        {u"a" + std::u16string(1, char16_t(0xDE00)) + u"b", ""},       // low alone
        {std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, ""},      // pair reversed
        {u"ok" + std::u16string(1, char16_t(0xD83D)) + u"\u00e9", ""}, // high then no low
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf16ToUtf8(c.in), c.out) << c.out;
}

TEST(HostPortable, Utf8CheckRejectsMalformedBytes) {
    struct Case {
        std::string text;
        bool valid;
    };
    // The right pattern of lead and continuation bytes is not enough. The pair c0 80 decodes to 0,
    // which fits in one byte, and f4 90 80 80 decodes to 0x110000, past the last code point.
    const Case cases[] = {
        {"", true},
        {"plain", true},
        {"h\xc3\xa9llo", true},
        {"\xf0\x9f\x98\x80", true},
        {"\xff", false},
        {"\xc0\x80", false},         // overlong NUL
        {"\xe0\x80\xaf", false},     // overlong '/'
        {"\xed\xa0\x80", false},     // a surrogate
        {"\xf4\x90\x80\x80", false}, // above U+10FFFF
        {"\xe4\xb8", false},         // cut short
        {"\xc3", false},
        {"a\x80", false}, // a lone continuation byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(isValidUtf8(c.text), c.valid) << testing::PrintToString(c.text);
}

TEST(HostPortable, PluginsInTheirFixedOrder) {
    const std::vector<std::string> names(pluginOrder().begin(), pluginOrder().end());
    EXPECT_EQ(names, (std::vector<std::string>{"file_selector", "firebase_core", "video_thumbnail",
                                               "audio_libraries", "permissions", "screen_information",
                                               "video_player", "window_manager"}));
}

TEST(HostPortable, RegistersEveryPluginInOrder) {
    // The registrar has to stay the first member: the callback receives only its address and casts
    // that back to the Recorder around it.
    struct Recorder {
        KorvaPluginRegistrar registrar;
        std::vector<std::string> names;
    } recorder{{nullptr, [](KorvaPluginRegistrar* r,
                            const char* name) { reinterpret_cast<Recorder*>(r)->names.emplace_back(name); }},
               {}};
    registerAllPlugins(&recorder.registrar);
    EXPECT_EQ(recorder.names, std::vector<std::string>(pluginOrder().begin(), pluginOrder().end()));
    registerAllPlugins(nullptr); // nothing to call: no crash
}
