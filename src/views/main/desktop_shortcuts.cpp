/*
 * Turns two key sequences for the search and one for Escape into a focus move and a signal. Both
 * search sequences end in focusSearch(), while Escape is only passed on, so what it closes is
 * decided by whoever listens to dismissRequested.
 */
#include "views/main/desktop_shortcuts.h"

#include <QKeySequence>
#include <QLineEdit>
#include <QShortcut>
#include <QWidget>

namespace korva {

DesktopShortcuts::DesktopShortcuts(QWidget* host, std::function<QWidget*()> searchField)
    : QObject(host)
    , _searchField(std::move(searchField)) {
    // Qt::CTRL is Command on macOS; there Meta+F is the Control key, so both stay covered.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::META | Qt::Key_F)}) {
        auto* shortcut = new QShortcut(keys, host);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &DesktopShortcuts::focusSearch);
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), host);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &DesktopShortcuts::dismissRequested);
}

void DesktopShortcuts::focusSearch() {
    QWidget* field = _searchField ? _searchField() : nullptr;
    // A field that is hidden, as when its section is not shown, or disabled leaves the focus where
    // it is.
    if (!field || !field->isVisible() || !field->isEnabled())
        return;
    field->setFocus(Qt::ShortcutFocusReason);
}

} // namespace korva
