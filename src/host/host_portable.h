#pragma once

// The host's decisions that do not depend on the operating system, kept apart so that they are
// tested on every platform.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korva::host {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

// The window's first geometry, in logical pixels.
inline constexpr Rect kWindowLogical{10, 10, 1280, 720};

// Exit codes of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;

// The rectangle in device pixels on a monitor of the given DPI: each value times DPI / 96,
// truncated towards zero.
Rect scaleForDpi(Rect logical, unsigned dpi);

// Whether the frame should be dark, from the "AppsUseLightTheme" value; none when the value
// could not be read (the frame is then left as the system draws it).
std::optional<bool> darkFrameFor(std::optional<std::uint32_t> appsUseLightTheme);

// UTF-16 to UTF-8 that refuses broken input: an unpaired surrogate gives an empty text.
std::string utf16ToUtf8(std::u16string_view text);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool isValidUtf8(std::string_view text);

// The plugins' registry names in the order the host registers them.
const std::array<const char*, 8>& pluginOrder();

// The data folder beside a program that lives in programDir.
std::string dataFolderFor(const std::string& programDir);

} // namespace korva::host
