/*
 * Turns key presses and arriving text into the printable ASCII that a US keyboard would give. For
 * a key press, identifyKey names the key, characterForKey turns that name into a character, and
 * insertCharacter puts a character into an edit value. For text that arrives whole, formatEdit
 * rewrites it and limitLength then caps it. Both paths rest on normalizeRune, the one place that
 * decides which code points have an ASCII form. The functions hold no state apart from a lookup
 * table built once, and they return new values instead of changing their arguments.
 */
#include "utils/ascii_password_input.h"

#include <QHash>

#include <algorithm>
#include <array>

namespace korva::password_input {

namespace {

using K = PasswordKey;

struct Row {
    PasswordKey key;
    char plain;
    char shifted;
};

// The size has to match the rows: a missing one would be filled with a zero Row whose key is
// K::none, and tableCharacters would then find characters for "no key". Space and keypad rows
// repeat the plain character, so Shift changes nothing there.
constexpr std::array<Row, 38> kTable{{
    {K::digit1, '1', '!'},         {K::digit2, '2', '@'},         {K::digit3, '3', '#'},
    {K::digit4, '4', '$'},         {K::digit5, '5', '%'},         {K::digit6, '6', '^'},
    {K::digit7, '7', '&'},         {K::digit8, '8', '*'},         {K::digit9, '9', '('},
    {K::digit0, '0', ')'},         {K::minus, '-', '_'},          {K::equal, '=', '+'},
    {K::leftBracket, '[', '{'},    {K::rightBracket, ']', '}'},   {K::backslash, '\\', '|'},
    {K::semicolon, ';', ':'},      {K::quote, '\'', '"'},         {K::comma, ',', '<'},
    {K::period, '.', '>'},         {K::slash, '/', '?'},          {K::backquote, '`', '~'},
    {K::space, ' ', ' '},          {K::numpad0, '0', '0'},        {K::numpad1, '1', '1'},
    {K::numpad2, '2', '2'},        {K::numpad3, '3', '3'},        {K::numpad4, '4', '4'},
    {K::numpad5, '5', '5'},        {K::numpad6, '6', '6'},        {K::numpad7, '7', '7'},
    {K::numpad8, '8', '8'},        {K::numpad9, '9', '9'},        {K::numpadAdd, '+', '+'},
    {K::numpadSubtract, '-', '-'}, {K::numpadMultiply, '*', '*'}, {K::numpadDivide, '/', '/'},
    {K::numpadDecimal, '.', '.'},  {K::numpadEqual, '=', '='},
}};

// A key by its place on the keyboard: the table key, or the US letter at that place.
struct Place {
    PasswordKey key = K::none;
    char letter = 0;
};

const QHash<quint32, Place>& places() {
    static const QHash<quint32, Place> table = [] {
        QHash<quint32, Place> t;
#ifdef _WIN32
        // Set-1 scan codes.
        const quint32 digits[] = {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B};
        const std::pair<quint32, PasswordKey> signs[] = {
            {0x0C, K::minus},     {0x0D, K::equal},     {0x1A, K::leftBracket}, {0x1B, K::rightBracket},
            {0x2B, K::backslash}, {0x27, K::semicolon}, {0x28, K::quote},       {0x33, K::comma},
            {0x34, K::period},    {0x35, K::slash},     {0x29, K::backquote},   {0x39, K::space}};
        const std::pair<quint32, const char*> rows[] = {
            {0x10, "QWERTYUIOP"}, {0x1E, "ASDFGHJKL"}, {0x2C, "ZXCVBNM"}};
#else
        // X11 and Wayland keycodes: evdev + 8.
        const quint32 digits[] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
        const std::pair<quint32, PasswordKey> signs[] = {
            {20, K::minus},     {21, K::equal},     {34, K::leftBracket}, {35, K::rightBracket},
            {51, K::backslash}, {47, K::semicolon}, {48, K::quote},       {59, K::comma},
            {60, K::period},    {61, K::slash},     {49, K::backquote},   {65, K::space}};
        const std::pair<quint32, const char*> rows[] = {
            {24, "QWERTYUIOP"}, {38, "ASDFGHJKL"}, {52, "ZXCVBNM"}};
#endif
        // Relies on digit1 to digit0 being consecutive in the enum in keyboard order, with 0 after
        // 9: index 0 gives digit1 and index 9 gives digit0.
        for (int i = 0; i < 10; ++i)
            t.insert(digits[i], {PasswordKey(int(K::digit1) + i), 0});
        for (const auto& [code, key] : signs)
            t.insert(code, {key, 0});
        // Keys of one letter row have consecutive codes, so only the first is listed: with 24 for
        // Q, W is 25. The loop ends at the string's terminating zero.
        for (const auto& [first, letters] : rows)
            for (quint32 i = 0; letters[i]; ++i)
                t.insert(first + i, {K::none, letters[i]});
        return t;
    }();
    return table;
}

// Without a known place: the Qt key of an unshifted US key.
PasswordKey keyOfQtKey(int qtKey) {
    // Qt puts Key_0 before Key_1, while digit0 follows digit9 here, so 0 can't share this offset
    // and has its own case below.
    if (qtKey >= Qt::Key_1 && qtKey <= Qt::Key_9)
        return PasswordKey(int(K::digit1) + (qtKey - Qt::Key_1));
    switch (qtKey) {
    case Qt::Key_0:
        return K::digit0;
    case Qt::Key_Minus:
        return K::minus;
    case Qt::Key_Equal:
        return K::equal;
    case Qt::Key_BracketLeft:
        return K::leftBracket;
    case Qt::Key_BracketRight:
        return K::rightBracket;
    case Qt::Key_Backslash:
        return K::backslash;
    case Qt::Key_Semicolon:
        return K::semicolon;
    case Qt::Key_Apostrophe:
        return K::quote;
    case Qt::Key_Comma:
        return K::comma;
    case Qt::Key_Period:
        return K::period;
    case Qt::Key_Slash:
        return K::slash;
    case Qt::Key_QuoteLeft:
        return K::backquote;
    case Qt::Key_Space:
        return K::space;
    default:
        return K::none;
    }
}

bool isDigitKey(PasswordKey key) {
    return int(key) >= int(K::digit1) && int(key) <= int(K::digit0);
}

bool givesAscii(const QString& text) {
    // toUcs4 joins surrogate pairs, so the size counts code points. Empty text and multi-character
    // text both fail the test, while a yen sign passes, since normalizeRune maps it.
    const QList<uint> points = text.toUcs4();
    return points.size() == 1 && normalizeRune(char32_t(points.front())).has_value();
}

PasswordKey keypadKey(int qtKey) {
    // Unlike the digit row, the keypad part of the enum starts at 0, so the offset is taken from
    // Key_0.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return PasswordKey(int(K::numpad0) + (qtKey - Qt::Key_0));
    switch (qtKey) {
    case Qt::Key_Plus:
        return K::numpadAdd;
    case Qt::Key_Minus:
        return K::numpadSubtract;
    case Qt::Key_Asterisk:
        return K::numpadMultiply;
    case Qt::Key_Slash:
        return K::numpadDivide;
    case Qt::Key_Period:
    case Qt::Key_Comma: // the decimal key of many European layouts
        return K::numpadDecimal;
    case Qt::Key_Equal:
        return K::numpadEqual;
    default:
        return K::none;
    }
}

} // namespace

std::optional<std::pair<QChar, QChar>> tableCharacters(PasswordKey key) {
    for (const Row& row : kTable)
        if (row.key == key)
            return std::pair{QChar::fromLatin1(row.plain), QChar::fromLatin1(row.shifted)};
    // K::none ends up here, which lets characterForKey go on to the letter and then to the event
    // text.
    return std::nullopt;
}

PasswordKeyIdentity identifyKey(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode,
                                const QString& text) {
    // The keypad is tested first because its keys share Qt codes with the main block: Key_5 or
    // Key_Minus alone doesn't tell which of the two was pressed.
    if (modifiers.testFlag(Qt::KeypadModifier)) {
        // Keypad keys without a character (NumLock off: arrows, Home) stay outside the table.
        return {keypadKey(qtKey), QChar()};
    }
    // The label wins over the place. On a French layout the key at the US Q position reports Key_A
    // and has to give A, although places() holds Q for it.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return {K::none, QChar(u'A' + (qtKey - Qt::Key_A))};
    const auto found = nativeScanCode != 0 ? places().constFind(nativeScanCode) : places().constEnd();
    // A digit found by place is returned before the text is examined: on a French layout the
    // unshifted 1 key carries the text "&", yet digit1 comes back.
    const bool placed = found != places().constEnd();
    // The digit row always gives its digits (and their US Shift signs).
    if (placed && isDigitKey(found->key))
        return {found->key, QChar()};
    // With Shift held, Key_1 may already be the shifted character of its key, and digit1 together
    // with Shift would come out as "!". Such a press goes on to the text test instead.
    if (!placed && !modifiers.testFlag(Qt::ShiftModifier) && isDigitKey(keyOfQtKey(qtKey)))
        return {keyOfQtKey(qtKey), QChar()};
    // A sign the layout itself gives in ASCII (or full width) is taken as it is.
    if (givesAscii(text))
        return {};
    // Otherwise the key's US meaning by its place: a sign, or a letter where the layout
    // labels it with another script.
    if (placed)
        return {found->key, found->letter ? QChar::fromLatin1(found->letter) : QChar()};
    if (!modifiers.testFlag(Qt::ShiftModifier))
        return {keyOfQtKey(qtKey), QChar()};
    // An empty identity sends characterForKey to the event text. That text has just failed
    // givesAscii, so the press yields no character.
    return {};
}

std::optional<QString> characterForKey(bool capsLock, const QString& eventText, PasswordKeyIdentity key,
                                       bool shift) {
    // The table comes first, so Caps Lock can't affect digits and signs: it is only read in the
    // letter branch below.
    if (const auto chars = tableCharacters(key.key))
        return QString(shift ? chars->second : chars->first);
    // The letter is stored in upper case, and Caps Lock and Shift cancel each other: Q with both
    // on gives "q", with either one alone "Q".
    if (key.letter >= u'A' && key.letter <= u'Z')
        return QString(capsLock != shift ? key.letter : key.letter.toLower());
    const QList<uint> points = eventText.toUcs4();
    if (points.size() == 1)
        return normalizeRune(char32_t(points.front()));
    return std::nullopt;
}

std::optional<QString> normalizeRune(char32_t c) {
    // The full-width block runs parallel to ASCII at a fixed distance: 0xFF21 - 0xFEE0 = 0x41,
    // which is "A".
    if (c >= 0xFF01 && c <= 0xFF5E)
        return QString(QChar(char16_t(c - 0xFEE0)));
    // Control characters lie outside this range, so a pasted tab or line break has no mapping and
    // normalizeText drops it.
    if (c >= 0x20 && c <= 0x7E)
        return QString(QChar(char16_t(c)));
    // U+FFE5 lies above the full-width range handled first, so it needs its own case.
    if (c == 0xA5 || c == 0xFFE5)
        return QStringLiteral("$");
    if (c == 0x3000)
        return QStringLiteral(" ");
    return std::nullopt;
}

QString normalizeText(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        char32_t point = unit.unicode();
        // A valid pair is read as one code point, and the extra step of i skips its low half.
        // normalizeRune maps nothing that high, so an emoji disappears whole.
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            point = QChar::surrogateToUcs4(unit, text.at(i + 1));
            ++i;
        } else if (unit.isSurrogate()) {
            continue;
        }
        if (const auto mapped = normalizeRune(point))
            out += *mapped;
    }
    return out;
}

std::optional<PasswordEditValue> insertCharacter(const PasswordEditValue& value, const QString& character,
                                                 int maxLength) {
    const int length = int(value.text.size());
    int start = length;
    int end = length;
    // When either end is absent, start and end both stay at the text length and the character is
    // appended.
    if (value.selectionStart >= 0 && value.selectionEnd >= 0) {
        // A selection made backwards is put in order and ends beyond the text are pulled in:
        // "abcd" with ends 3 and 1 and the character "X" gives "aXd", caret at 2.
        start = std::clamp(std::min(value.selectionStart, value.selectionEnd), 0, length);
        end = std::clamp(std::max(value.selectionStart, value.selectionEnd), 0, length);
    }
    QString text = value.text;
    text.replace(start, end - start, character);
    // Measured after the replacement, so a full field still accepts a character typed over a
    // selection.
    if (text.size() > maxLength)
        return std::nullopt;
    const int caret = start + int(character.size());
    return PasswordEditValue{text, caret, caret, -1, -1};
}

PasswordEditValue formatEdit(const PasswordEditValue& value) {
    // The composing ends are offsets into this very text; rewriting it now could leave them
    // pointing at other characters.
    if (value.isComposing())
        return value;
    const QString normalized = normalizeText(value.text);
    // Text that is already ASCII keeps its caret and selection, so editing in the middle doesn't
    // throw the caret to the end.
    if (normalized == value.text)
        return value;
    const int caret = int(normalized.size());
    return {normalized, caret, caret, -1, -1};
}

PasswordEditValue limitLength(const PasswordEditValue& oldValue, const PasswordEditValue& newValue,
                              int maxLength) {
    if (newValue.text.size() <= maxLength)
        return newValue;
    const bool oldSelected = oldValue.selectionStart >= 0 && oldValue.selectionStart != oldValue.selectionEnd;
    // Cutting here would lose the last character instead of the new one: with a limit of 4, "X"
    // typed after the "a" of "abcd" would leave "aXbc". Returning the old value keeps "abcd".
    if (oldValue.text.size() == maxLength && !oldSelected)
        return oldValue;
    PasswordEditValue cut = newValue;
    cut.text.truncate(maxLength);
    // std::min leaves an absent end at -1 and pulls back only ends that lie beyond the cut.
    cut.selectionStart = std::min(cut.selectionStart, maxLength);
    cut.selectionEnd = std::min(cut.selectionEnd, maxLength);
    cut.composingStart = cut.composingEnd = -1;
    return cut;
}

} // namespace korva::password_input
