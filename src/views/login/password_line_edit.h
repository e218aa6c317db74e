#pragma once

// The sign-in password field: every key gives the character of its place on a US keyboard,
// whatever layout or input method is active; the input method is off for the field; text
// that still arrives (paste, a committed composition) is rewritten to ASCII and cut to 32.
// The password never leaves the field by copy, cut, drag or the selection clipboard, also
// while it is shown as text. No key event is logged.

#include "utils/ascii_password_input.h"

#include <QLineEdit>

class QAction;

namespace korva {

class PasswordLineEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(bool capsLockOn READ isCapsLockOn NOTIFY capsLockChanged)
    Q_PROPERTY(bool revealed READ isRevealed WRITE setRevealed NOTIFY revealedChanged)

public:
    explicit PasswordLineEdit(QWidget* parent = nullptr, int maxLength = password_input::kMaxLength);

    int passwordMaxLength() const { return _maxLength; }
    bool isCapsLockOn() const { return _capsLock; }
    bool isRevealed() const { return _revealed; }
    // Shows the text instead of bullets; copy and cut stay off either way.
    void setRevealed(bool revealed);
    // While an input method composes (a platform that ignores the switched-off input method).
    bool isComposing() const { return !_preedit.isEmpty(); }

    // The value the key handler works on, and setting one (caret and selection included).
    PasswordEditValue editValue() const;
    void setEditValue(const PasswordEditValue& value);

Q_SIGNALS:
    void capsLockChanged(bool on);
    void revealedChanged(bool revealed);
    // Enter without a composition: the form signs in.
    void submitted();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    friend class PasswordValidator;
    bool handleKeyDown(QKeyEvent* event);
    bool commitComposition();
    void setCapsLock(bool on);
    void readPlatformCapsLock();
    void learnCapsLock(const QKeyEvent* event, const PasswordKeyIdentity& key);
    // Runs a base handler with the selection clipboard kept out of reach of the text.
    template <typename F> void withoutSelectionCopy(F&& handler);
    void keepInputMethodOff();
    static bool isCopyOrCut(const QKeyEvent* event);

    int _maxLength;
    bool _capsLock = false;
    bool _revealed = false;
    bool _hadSelection = false;
    QString _accepted; // the last text the validator let through
    QString _preedit;
};

} // namespace korva
