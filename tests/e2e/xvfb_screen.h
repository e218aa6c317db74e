#pragma once

// A private X server for the end-to-end run: Xvfb keeps its screen in a file (-fbdir), which
// is read as a picture at any moment; no window manager, so windows open at (0, 0).

#include <QImage>
#include <QProcess>
#include <QString>

namespace korva::test {

class XvfbScreen {
public:
    XvfbScreen(QString folder, int display, QSize size = QSize(1400, 900));
    ~XvfbScreen();
    XvfbScreen(const XvfbScreen&) = delete;
    XvfbScreen& operator=(const XvfbScreen&) = delete;

    bool start(); // false when Xvfb is missing or does not come up
    QString display() const { return QStringLiteral(":%1").arg(_display); }
    QImage grab() const; // the whole screen; null when it cannot be read

private:
    QString _folder;
    int _display;
    QSize _size;
    QProcess _process;
};

// The screen file's format (X Window Dump, ZPixmap, 24 or 32 bits per pixel).
QImage readXwd(const QByteArray& bytes);

} // namespace korva::test
