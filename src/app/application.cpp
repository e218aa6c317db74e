#include "app/application.h"

#include <QApplication>
#include <QLabel>

namespace korva {

int runApplication(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korva"));
    QLabel window(QStringLiteral("Korva"));
    window.setMinimumSize(900, 600);
    window.show();
    return QApplication::exec();
}

} // namespace korva
