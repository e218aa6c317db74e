#pragma once

// A private X server for the end-to-end run: Xvfb keeps its screen in a file (-fbdir), which
// is read as a picture at any moment; no window manager, so windows open at (0, 0). Xvfb picks
// a free display number itself (-displayfd), so a desktop's X server or a second run at the
// same time never collides with it.

#include <QImage>
#include <QProcess>
#include <QString>

namespace korva::test {

class XvfbScreen {
public:
    explicit XvfbScreen(QString folder, QSize size = QSize(1400, 900));
    ~XvfbScreen();
    XvfbScreen(const XvfbScreen&) = delete;
    XvfbScreen& operator=(const XvfbScreen&) = delete;

    bool start(); // false when Xvfb is missing or does not come up
    // The display Xvfb took; empty before start() succeeded.
    QString display() const { return _display < 0 ? QString() : QStringLiteral(":%1").arg(_display); }
    QImage grab() const; // the whole screen; null when it cannot be read

private:
    QString _folder;
    int _display = -1;
    QSize _size;
    QProcess _process;
};

// The screen file's format (X Window Dump, ZPixmap, 24 or 32 bits per pixel).
QImage readXwd(const QByteArray& bytes);

} // namespace korva::test
