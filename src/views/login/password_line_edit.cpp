/*
 * Edits a password along two paths that share one length limit. A fresh key press goes to
 * handleKeyDown, which works out a character from the key, its modifiers and the tracked Caps Lock
 * state and writes the whole new value back. Other input, such as paste, auto-repeat and
 * input-method commits, goes to QLineEdit, where PasswordValidator rewrites it. The validator
 * compares against _accepted and _hadSelection, which are set from the field's own signals. A
 * switch of the echo mode has to be followed by keepInputMethodOff.
 */
#include "views/login/password_line_edit.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QProxyStyle>
#include <QValidator>

#ifdef _WIN32
#include "views/login/caps_lock_win32.h"
#endif

namespace korva {

namespace {

// Bullets as "•" rather than the style's default dot.
class BulletStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return 0x2022;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

bool isShiftOrCaps(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_CapsLock;
}

} // namespace

// The normal input path (paste, drops, committed text): ASCII first, then the length limit.
class PasswordValidator : public QValidator {
public:
    explicit PasswordValidator(PasswordLineEdit* field)
        : QValidator(field)
        , _field(field) {}

    State validate(QString& input, int& pos) const override {
        // When a validator runs, the field already holds the edited text, so the earlier state
        // comes from _accepted and _hadSelection. The range 0 to 1 is no real position: it only
        // says that something was selected, and -1 to -1 that nothing was.
        const PasswordEditValue before{_field->_accepted, _field->_hadSelection ? 0 : -1,
                                       _field->_hadSelection ? 1 : -1, -1, -1};
        PasswordEditValue value = password_input::formatEdit({input, pos, pos, -1, -1});
        value = password_input::limitLength(before, value, _field->_maxLength);
        // The input is replaced before pos is worked out because the clamp needs the new length:
        // falling back to an accepted text of 4 characters with the caret at 6 gives 4. Any other
        // rewrite takes its caret from the formatted value.
        if (value.text != input) {
            input = value.text;
            pos =
                value.text == _field->_accepted ? std::min<int>(pos, int(input.size())) : value.selectionEnd;
        }
        // Acceptable even after a rewrite, so the field takes the corrected text instead of
        // refusing the whole edit.
        return Acceptable;
    }

private:
    PasswordLineEdit* _field;
};

PasswordLineEdit::PasswordLineEdit(QWidget* parent, int maxLength)
    : QLineEdit(parent)
    , _maxLength(maxLength) {
    // setStyle does not take ownership, so the field becomes the style's parent and deletes it.
    auto* style = new BulletStyle;
    style->setParent(this);
    setStyle(style);
    setEchoMode(QLineEdit::Password);
    // The limit is the validator's, after the ASCII rewrite: the field's own would cut first.
    setMaxLength(32767);
    setValidator(new PasswordValidator(this));
    setDragEnabled(false);
    keepInputMethodOff();
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { _accepted = text; });
    connect(this, &QLineEdit::selectionChanged, this, [this] { _hadSelection = hasSelectedText(); });
    connect(this, &QLineEdit::returnPressed, this, [this] {
        if (!isComposing())
            Q_EMIT submitted();
    });
}

void PasswordLineEdit::keepInputMethodOff() {
    // No composition starts, and no predictive or cloud input method sees the keys.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase |
                        Qt::ImhNoPredictiveText | Qt::ImhPreferLatin | Qt::ImhLatinOnly);
}

void PasswordLineEdit::setRevealed(bool revealed) {
    if (_revealed == revealed)
        return;
    _revealed = revealed;
    setEchoMode(revealed ? QLineEdit::Normal : QLineEdit::Password);
    // setEchoMode sets the input-method attribute and hints anew for the chosen mode, so both have
    // to be overridden after the switch.
    keepInputMethodOff();
    Q_EMIT revealedChanged(revealed);
}

// A caret is given as an empty range: in "hello" a caret after the second "l" gives 4 and 4, while
// a selected "ell" gives 1 and 4.
PasswordEditValue PasswordLineEdit::editValue() const {
    PasswordEditValue value;
    value.text = text();
    if (hasSelectedText()) {
        value.selectionStart = selectionStart();
        value.selectionEnd = selectionEnd();
    } else {
        value.selectionStart = value.selectionEnd = cursorPosition();
    }
    return value;
}

// Places only the caret, at selectionEnd or, if that is negative, at the end of the text; no
// selection is rebuilt. setText sends textChanged but not textEdited, so listeners have to use the
// former.
void PasswordLineEdit::setEditValue(const PasswordEditValue& value) {
    setText(value.text);
    setCursorPosition(value.selectionEnd >= 0 ? value.selectionEnd : int(value.text.size()));
}

template <typename F> void PasswordLineEdit::withoutSelectionCopy(F&& handler) {
    // The line control copies a selection to the selection clipboard only in normal echo mode.
    if (!_revealed) {
        handler();
        return;
    }
    const QSignalBlocker blocker(this);
    setEchoMode(QLineEdit::PasswordEchoOnEdit);
    handler();
    setEchoMode(QLineEdit::Normal);
    keepInputMethodOff();
}

bool PasswordLineEdit::isCopyOrCut(const QKeyEvent* event) {
    return event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut);
}

bool PasswordLineEdit::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isCopyOrCut(key)) {
            // Taken here, so no window shortcut runs either; the key press then does nothing.
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void PasswordLineEdit::setCapsLock(bool on) {
    if (_capsLock == on)
        return;
    _capsLock = on;
    Q_EMIT capsLockChanged(on);
}

// Does nothing outside Windows, where the state comes from learnCapsLock and from the Caps Lock
// key itself.
void PasswordLineEdit::readPlatformCapsLock() {
#ifdef _WIN32
    setCapsLock(caps_lock_win32::isOn());
#endif
}

void PasswordLineEdit::focusInEvent(QFocusEvent* event) {
    // Caps Lock may have changed while another widget or window had the keys.
    readPlatformCapsLock();
    QLineEdit::focusInEvent(event);
}

void PasswordLineEdit::learnCapsLock(const QKeyEvent* event, const PasswordKeyIdentity& key) {
#ifdef _WIN32
    Q_UNUSED(event);
    Q_UNUSED(key);
    readPlatformCapsLock();
#else
    // Qt reports no Caps Lock state: a Latin letter's own text tells it.
    if (key.letter.isNull() || event->text().size() != 1)
        return;
    const QChar produced = event->text().front();
    // Text that is a different letter from the key's own says nothing about Caps Lock, so the last
    // known state stays.
    if (produced.toUpper() != key.letter)
        return;
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    // For the A key, "a" with Shift held means Caps Lock is on (false != true), and "a" without
    // Shift means it is off.
    setCapsLock(produced.isUpper() != shift);
#endif
}

// Ends a running composition but keeps its text: "ab" with the caret at 1 and a preedit of "c"
// becomes "acb" before the ASCII rewrite and the limit. Returns true only if there was a
// composition, so the Enter that ends one goes no further.
bool PasswordLineEdit::commitComposition() {
    if (_preedit.isEmpty())
        return false;
    QString whole = text();
    whole.insert(cursorPosition(), _preedit);
    const QString ascii = password_input::normalizeText(whole);
    // The empty event removes the preedit from the base field without committing it; its text is
    // already in the copy above and must not be inserted twice.
    QInputMethodEvent end;
    QLineEdit::inputMethodEvent(&end);
    _preedit.clear();
    if (QGuiApplication::inputMethod())
        QGuiApplication::inputMethod()->reset();
    PasswordEditValue value = password_input::limitLength({}, {ascii, -1, -1, -1, -1}, _maxLength);
    setText(value.text);
    setCursorPosition(int(value.text.size()));
    return true;
}

// True means the key is used up; false hands it to QLineEdit, whose edits pass the validator.
bool PasswordLineEdit::handleKeyDown(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return commitComposition();
    if (key == Qt::Key_CapsLock) {
#ifdef _WIN32
        readPlatformCapsLock();
#else
        setCapsLock(!_capsLock);
#endif
        return true;
    }
    if (key == Qt::Key_Shift)
        return true;
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Combinations such as paste and select all stay with the base handler.
    if (mods & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier))
        return false;
    const PasswordKeyIdentity identity =
        password_input::identifyKey(key, mods, event->nativeScanCode(), event->text());
    // Has to come before characterForKey, which reads the _capsLock value updated here.
    learnCapsLock(event, identity);
    const auto character =
        password_input::characterForKey(_capsLock, event->text(), identity, mods.testFlag(Qt::ShiftModifier));
    if (!character)
        return false;
    // Without a new value the text stays as it is, yet the key still counts as handled; otherwise
    // the base handler would go on to insert the raw text.
    if (const auto next = password_input::insertCharacter(editValue(), *character, _maxLength))
        setEditValue(*next);
    return true;
}

void PasswordLineEdit::keyPressEvent(QKeyEvent* event) {
    if (isCopyOrCut(event)) {
        event->accept();
        return;
    }
    // A held Caps Lock must not reach handleKeyDown again: where the state is tracked by toggling,
    // each repeat would flip it.
    if (event->isAutoRepeat()) {
        // Repeats take the normal path and its formatter.
        if (isShiftOrCaps(event->key())) {
            event->accept();
            return;
        }
    } else if (handleKeyDown(event)) {
        event->accept();
        return;
    }
    withoutSelectionCopy([&] { QLineEdit::keyPressEvent(event); });
}

void PasswordLineEdit::keyReleaseEvent(QKeyEvent* event) {
    if (isShiftOrCaps(event->key())) {
        event->accept();
        return;
    }
    QLineEdit::keyReleaseEvent(event);
}

void PasswordLineEdit::inputMethodEvent(QInputMethodEvent* event) {
    // Stored before the base call, so code reacting to signals sent during the edit already gets
    // the new isComposing() answer.
    _preedit = event->preeditString();
    // A commit goes through the validator like any other edit.
    QLineEdit::inputMethodEvent(event);
}

void PasswordLineEdit::mouseReleaseEvent(QMouseEvent* event) {
    withoutSelectionCopy([&] { QLineEdit::mouseReleaseEvent(event); });
}

void PasswordLineEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    withoutSelectionCopy([&] { QLineEdit::mouseDoubleClickEvent(event); });
}

void PasswordLineEdit::contextMenuEvent(QContextMenuEvent* event) {
    QPointer<QMenu> menu = createStandardContextMenu();
    const QString copyText = QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText);
    const QString cutText = QKeySequence(QKeySequence::Cut).toString(QKeySequence::NativeText);
    // Copy and cut are recognised by object name or by the shortcut that ends the label, as in
    // "Copy" followed by "Ctrl+C". An empty shortcut text is left out of the test because every
    // string ends with an empty one.
    for (QAction* action : menu->actions()) {
        const QString name = action->objectName();
        const bool copyOrCut = name == QLatin1String("edit-copy") || name == QLatin1String("edit-cut") ||
                               (!copyText.isEmpty() && action->text().endsWith(copyText)) ||
                               (!cutText.isEmpty() && action->text().endsWith(cutText));
        if (copyOrCut)
            action->setEnabled(false);
    }
    // popup returns while the menu is still open, so the menu has to delete itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

} // namespace korva
