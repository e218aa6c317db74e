// The floor of the start-up figure: the least a Qt Widgets program does before its first frame
// (the toolkit, the platform connection, one plain window of the product's size and place).
#include <QApplication>
#include <QPalette>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("floor"));
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.resize(1280, 720);
    window.move(10, 10);
    window.show();
    return QApplication::exec();
}
