#pragma once

// The main window's keys: Ctrl+F or Meta+F (that modifier and F, nothing else) focuses the
// conversation search; Escape asks the window to dismiss its top overlay. Bound to the host
// and its children only, so a page lying over the window in the same top-level window never
// triggers them.

#include <QObject>

#include <functional>

class QShortcut;
class QWidget;

namespace korva {

class DesktopShortcuts : public QObject {
    Q_OBJECT
public:
    // searchField: the widget to focus, looked up at each press (null: nothing happens).
    DesktopShortcuts(QWidget* host, std::function<QWidget*()> searchField);

Q_SIGNALS:
    void dismissRequested();

private:
    void focusSearch();

    std::function<QWidget*()> _searchField;
};

} // namespace korva
