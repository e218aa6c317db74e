#pragma once

// Real X input for the end-to-end run: xdotool sends core pointer and key events through the
// XTEST extension of the private X server, exactly as a person at the screen would.

#include <QPoint>
#include <QString>
#include <QStringList>

namespace korva::test {

class XInput {
public:
    explicit XInput(QString display)
        : _display(std::move(display)) {}

    static bool available(); // xdotool is installed

    bool click(QPoint at) const;                  // left button at a screen position
    bool type(const QString& text) const;         // into whatever has the keyboard focus
    bool key(const QString& keys) const;          // e.g. "Return", "ctrl+a"
    bool run(const QStringList& arguments) const; // false on a failure or after 10 s

private:
    QString _display;
};

} // namespace korva::test
