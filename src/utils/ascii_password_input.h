#pragma once

// The password always comes out as the ASCII the agent meant, whatever keyboard layout or
// input method is active: keys are looked up by their place on a US keyboard, and any text
// that still arrives (paste, a committed composition) is rewritten to ASCII.
//
// Nothing here logs: key events and passwords never reach a log.

#include <QChar>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace korva {

// The keys of the password table, by their US-layout meaning.
enum class PasswordKey {
    none,
    digit1,
    digit2,
    digit3,
    digit4,
    digit5,
    digit6,
    digit7,
    digit8,
    digit9,
    digit0,
    minus,
    equal,
    leftBracket,
    rightBracket,
    backslash,
    semicolon,
    quote,
    comma,
    period,
    slash,
    backquote,
    space,
    numpad0,
    numpad1,
    numpad2,
    numpad3,
    numpad4,
    numpad5,
    numpad6,
    numpad7,
    numpad8,
    numpad9,
    numpadAdd,
    numpadSubtract,
    numpadMultiply,
    numpadDivide,
    numpadDecimal,
    numpadEqual,
};

// A key press as the password table sees it: the table key and the letter label ("A".."Z",
// or a null QChar when the key is no letter).
struct PasswordKeyIdentity {
    PasswordKey key = PasswordKey::none;
    QChar letter;
    bool operator==(const PasswordKeyIdentity&) const = default;
};

// The text and selection of the password field. Ends are -1 when absent.
struct PasswordEditValue {
    QString text;
    int selectionStart = -1;
    int selectionEnd = -1;
    int composingStart = -1;
    int composingEnd = -1;

    bool isComposing() const {
        return composingStart >= 0 && composingEnd >= 0 && composingStart != composingEnd;
    }
    bool operator==(const PasswordEditValue&) const = default;
};

namespace password_input {

inline constexpr int kMaxLength = 32;

// The 38-row table: (plain, with Shift); none for a key outside it.
std::optional<std::pair<QChar, QChar>> tableCharacters(PasswordKey key);

// Turns a platform key event into the table's key. On X11/Wayland the native scan code is
// the evdev keycode + 8, on Windows the set-1 scan code. Numpad keys go by the keypad flag,
// letters by their label, the digit row by its place. A key whose character the layout
// gives in ASCII (or full width) is left to that character; any other key (a full-width
// input mode, a Cyrillic or Greek layout) is taken by its US meaning at its place. Without
// a scan code (synthesized events) the unshifted Qt key decides.
PasswordKeyIdentity identifyKey(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode,
                                const QString& text);

// The character a key gives: the table (Shift picks the second column, Caps Lock has no
// effect), else a letter label (upper case when exactly one of Caps Lock and Shift is on),
// else the event's one-code-point text normalised; none otherwise.
std::optional<QString> characterForKey(bool capsLock, const QString& eventText, PasswordKeyIdentity key,
                                       bool shift);

// Full-width ASCII forms to ASCII, printable ASCII as is, both yen signs to "$", the
// ideographic space to a space; none for anything else.
std::optional<QString> normalizeRune(char32_t codePoint);

// Every code point through normalizeRune; unpaired surrogates are dropped.
QString normalizeText(const QString& text);

// Inserts at the caret (the end without a selection), replacing the selection; none when
// the result would exceed maxLength. The result has a collapsed caret after the character
// and no composition.
std::optional<PasswordEditValue> insertCharacter(const PasswordEditValue& value, const QString& character,
                                                 int maxLength = kMaxLength);

// The formatter of the normal input path: a composing value passes unchanged; otherwise the
// normalised text, with the caret at its end when anything changed.
PasswordEditValue formatEdit(const PasswordEditValue& value);

// The field's length limit, after the formatter: at the limit with no selection a longer
// text is refused (the old one stays); otherwise a longer text is cut to its first maxLength.
PasswordEditValue limitLength(const PasswordEditValue& oldValue, const PasswordEditValue& newValue,
                              int maxLength = kMaxLength);

} // namespace password_input

} // namespace korva
