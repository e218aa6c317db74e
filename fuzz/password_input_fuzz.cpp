// The password field's key mapping and text rules on a run of events, 8 bytes each: key
// presses (Qt key, Shift, keypad, Caps Lock, native scan code, the event's text, which may be
// any UTF-16 unit, a lone surrogate included) go through the key table, the character rule
// and the insertion at the caret; pasted or committed text (three UTF-16 units) through the
// formatter and the length limit, as the field applies them.
//
// Whatever arrives, the field holds only printable ASCII, never more than its limit, with its
// caret and selection inside the text; a key gives at most one printable ASCII character.
#include "fuzz_support.h"

#include "utils/ascii_password_input.h"

#include <cstdlib>

using namespace korva;
namespace pw = korva::password_input;

namespace {

bool printableAscii(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

void check(const PasswordEditValue& v) {
    const int n = int(v.text.size());
    if (n > pw::kMaxLength || !printableAscii(v.text))
        std::abort();
    if (v.selectionStart < -1 || v.selectionStart > n || v.selectionEnd < -1 || v.selectionEnd > n)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::startQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PasswordEditValue value;
    bool capsLock = false;
    for (size_t at = 0; at + 8 <= size; at += 8) {
        const uint8_t* e = data + at;
        const char16_t unit = char16_t(e[6] | e[7] << 8);
        if ((e[0] & 7) == 7) {
            // Pasted or committed text through the normal input path.
            const QChar units[] = {QChar(char16_t(e[2] | e[3] << 8)), QChar(char16_t(e[4] | e[5] << 8)),
                                   QChar(unit)};
            const QString pasted(units, 3);
            const QString normalized = pw::normalizeText(pasted);
            if (!printableAscii(normalized))
                std::abort();
            const int caret = int(value.text.size());
            PasswordEditValue next = pw::formatEdit({value.text + pasted, caret, caret, -1, -1});
            value = pw::limitLength(value, next);
            check(value);
            continue;
        }
        int qtKey = e[1] | e[2] << 8;
        if (e[0] & 8)
            qtKey |= 0x01000000; // the function and keypad keys' range
        const bool shift = e[3] & 1;
        if (e[3] & 4)
            capsLock = !capsLock;
        Qt::KeyboardModifiers mods;
        if (shift)
            mods |= Qt::ShiftModifier;
        if (e[3] & 2)
            mods |= Qt::KeypadModifier;
        const quint32 scanCode = quint32(e[4] | e[5] << 8);
        const QString text = unit ? QString(QChar(unit)) : QString();

        const PasswordKeyIdentity identity = pw::identifyKey(qtKey, mods, scanCode, text);
        if (identity.key != PasswordKey::none && !pw::tableCharacters(identity.key))
            std::abort(); // a key of the table without its characters
        const std::optional<QString> character = pw::characterForKey(capsLock, text, identity, shift);
        if (!character)
            continue;
        if (character->size() != 1 || !printableAscii(*character))
            std::abort();
        if (const std::optional<PasswordEditValue> next = pw::insertCharacter(value, *character)) {
            if (next->selectionStart != next->selectionEnd || next->isComposing())
                std::abort();
            value = *next;
        }
        check(value);
        // Now and then the agent selects all of it, so the next key replaces the selection.
        if ((e[0] & 0x30) == 0x30) {
            value.selectionStart = 0;
            value.selectionEnd = int(value.text.size());
        }
    }
    return 0;
}
