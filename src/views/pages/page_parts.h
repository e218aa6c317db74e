#pragma once

// Pieces the profile, settings and project pages share: a tappable row, a captioned group
// of rows, plain-text alert dialogs and a bottom action sheet. Every outside text is shown
// as plain text.

#include "views/pages/page_glyphs.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMessageBox;
class QVBoxLayout;

namespace korva {

class ProfileController;

// One row: the title taking the free width, an optional value (one line, elided), an
// optional trailing widget and glyph. Only a row with a tap reacts to the mouse and to the
// keyboard: it takes the focus (Tab reaches it, with a ring), and Enter, Return or Space
// without modifiers tap it.
class PageRow : public QWidget {
    Q_OBJECT
public:
    PageRow(const QString& title, std::optional<QString> value = std::nullopt,
            std::optional<PageGlyph> glyph = std::nullopt, std::function<void()> onTap = {},
            bool destructive = false, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setValue(const QString& value);
    QString title() const { return _title; }
    QString value() const { return _value.value_or(QString()); }
    void setTrailing(QWidget* widget);
    void setOnTap(std::function<void()> onTap);
    bool isHovered() const { return _hovered; }
    bool isDestructive() const { return _destructive; }
    // The focus ring shows (the keyboard brought the focus).
    bool keyboardFocus() const { return _keyboardFocus && hasFocus(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF trailingBox() const;
    void tap();
    QString _title;
    std::optional<QString> _value;
    std::optional<PageGlyph> _glyph;
    std::function<void()> _onTap;
    bool _destructive;
    bool _hovered = false;
    bool _keyboardFocus = false;
    QPointer<QWidget> _trailing;
};

// A caption above a bordered box holding rows one under another, with thin dividers.
class PageGroup : public QWidget {
    Q_OBJECT
public:
    explicit PageGroup(const QString& caption, QWidget* parent = nullptr);
    void setCaption(const QString& caption);
    QString caption() const;
    void addRow(QWidget* row);
    QWidget* box() const { return _box; }

private:
    QLabel* _caption;
    QWidget* _box;
    QVBoxLayout* _rows;
    int _count = 0;
};

// A full-width outlined button with its label in the danger colour.
class DangerGhostButton : public QAbstractButton {
    Q_OBJECT
public:
    DangerGhostButton(const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);
    bool isHovered() const { return _hovered; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool _hovered = false;
};

struct DialogAction {
    QString label;
    bool destructive = false;
    bool isDefault = false;
};

// A modal alert over the window, closed only by its actions (not by Escape); `done` gets
// the index of the chosen action. Title and text are plain text.
QMessageBox* openAlertDialog(QWidget* over, const QString& title, const QString& text,
                             const QList<DialogAction>& actions, std::function<void(int)> done);

// Fills `view` with a scrolling area holding a centred column at most `maxWidth` wide (margins
// 24 at the sides, `top` above, 32 below); the column's layout, with `spacing` between rows.
QVBoxLayout* scrollingColumn(QWidget* view, int maxWidth, int top, int spacing);

// The logout confirmation (Cancel, Logout); a confirmed one starts the controller's logout,
// not awaited (the controller runs one logout at a time).
QMessageBox* openLogoutConfirmation(QWidget* over, std::weak_ptr<ProfileController> controller);

struct SheetAction {
    QString label;
    bool checked = false;
    std::function<void()> onTap;
};

// A modal sheet rising from the bottom of the window over a dimmed layer: a title, one row
// per action (a check mark on the checked one) and a destructive cancel button. While it
// stands it holds the keyboard focus (Tab cycles through its rows) and Escape, which closes
// it like its cancel button, so no key reaches the window beneath; when it goes the focus
// returns to where it was.
class ActionSheet : public QWidget {
    Q_OBJECT
public:
    static ActionSheet* open(QWidget* over, const QString& title, const QList<SheetAction>& actions,
                             const QString& cancelLabel);
    QList<QAbstractButton*> actionButtons() const { return _buttons; }
    QAbstractButton* cancelButton() const { return _cancel; }
    void close();
    void setChecked(int index);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ActionSheet(QWidget* window, const QString& title, const QList<SheetAction>& actions,
                const QString& cancelLabel);
    void place();
    QList<QAbstractButton*> focusRing() const;
    QWidget* _panel;
    QList<QAbstractButton*> _buttons;
    QAbstractButton* _cancel;
    QPointer<QWidget> _returnFocus;
};

} // namespace korva
