/*
 * Drives the pointer and keyboard of one X display by running xdotool once per action, or twice
 * for a click, and blocks the caller until each process ends.
 */
#include "x_input.h"

#include <QProcess>
#include <QStandardPaths>

namespace korva::test {

bool XInput::available() {
    return !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

bool XInput::run(const QStringList& arguments) const {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), _display);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xdotool"), arguments);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool XInput::click(QPoint at) const {
    // A failed move skips the click, so the button is not pressed at the old position.
    return run({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                QString::number(at.y())}) &&
           run({QStringLiteral("click"), QStringLiteral("1")});
}

bool XInput::type(const QString& text) const {
    // At 15 ms a character, about 660 characters use up the 10 s that run() allows.
    return run({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), QStringLiteral("--"),
                text});
}

bool XInput::key(const QString& keys) const {
    return run({QStringLiteral("key"), QStringLiteral("--"), keys});
}

} // namespace korva::test
