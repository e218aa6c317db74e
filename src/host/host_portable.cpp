/*
 * Computes, from plain values and without system calls, what the platform code and the loader
 * need: scaled geometry, the choice of a dark frame, text conversion and checking, the plugin
 * order and the data folder's path. The functions share no state and do not call one another.
 * Failure shows in the result: nullopt for an unknown setting, an empty string for broken UTF-16,
 * false for broken UTF-8.
 */
#include "host/host_portable.h"

namespace korva::host {

Rect scaleForDpi(Rect logical, unsigned dpi) {
    const double scale = dpi / 96.0;
    // The cast cuts the fraction towards zero: at 120 DPI the scale is 1.25, so 15 becomes 18.75
    // and then 18, and -15 becomes -18.
    const auto scaled = [scale](int value) { return static_cast<int>(value * scale); };
    return {scaled(logical.x), scaled(logical.y), scaled(logical.width), scaled(logical.height)};
}

std::optional<bool> darkFrameFor(std::optional<std::uint32_t> appsUseLightTheme) {
    // An unknown setting stays unknown instead of counting as light, so applySystemTheme can leave
    // the frame as it is.
    if (!appsUseLightTheme)
        return std::nullopt;
    return *appsUseLightTheme == 0;
}

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    // Three bytes per unit is the upper bound: a single unit needs at most three, and a surrogate
    // pair needs four for its two units.
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return {};
            // Both halves carry ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // extra increment skips the low half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return {};
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t cp = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            cp = b & 0x07;
        } else {
            return false;
        }
        // i + extra is the index of the sequence's last byte, so a text that ends in the middle of
        // a character is rejected before the loop reads past it.
        if (i + extra >= text.size())
            return false;
        for (int k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Smallest code point that needs each number of extra bytes; anything below it is an
        // overlong form. C0 80 decodes to 0, which is less than 0x80, and is refused. Surrogates
        // and values above 0x10FFFF are refused as well.
        static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// The array size must match the number of names: with fewer names the remaining elements would be
// null pointers, and registerAllPlugins would pass them on.
const std::array<const char*, 8>& pluginOrder() {
    static constexpr std::array<const char*, 8> order = {
        "file_selector",      // native open-file dialogs
        "firebase_core",      // linked into the program; the application does not call it
        "video_thumbnail",    // frames of videos
        "audio_libraries",    // the audio engine's libraries
        "permissions",        // permission checks
        "screen_information", // monitors and their scale
        "video_player",       // video playback
        "window_manager",     // the top-level window
    };
    return order;
}

std::string dataFolderFor(const std::string& programDir) {
    std::string dir = programDir;
    // An empty programDir gets no separator, so the result is the relative "data" and not "/data"
    // at the root.
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\')
        dir += '/';
    return dir + "data";
}

} // namespace korva::host
