#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <chrono>
#include <csignal>
#include <functional>

namespace korva::test {

// A writer in a process of its own that a fault test kills in the middle of its work. It
// says how far it got on its standard output, one "<word> <n>" line at a time.
class ChildWriter {
public:
    ChildWriter(const QString& program, const QStringList& arguments) {
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start(program, arguments);
        _clock.start();
    }
    ~ChildWriter() {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished(5000);
        }
    }
    ChildWriter(const ChildWriter&) = delete;
    ChildWriter& operator=(const ChildWriter&) = delete;

    const QByteArray& output() const { return _output; }
    qint64 elapsedMs() const { return _clock.elapsed(); }
    // The n of the newest "<word> <n>" line read so far; 0 when there is none.
    int last(const QByteArray& word) const {
        const QByteArray prefix = word + ' ';
        int n = 0;
        for (const QByteArray& line : _output.split('\n'))
            if (line.startsWith(prefix))
                n = line.mid(prefix.size()).toInt();
        return n;
    }
    // Reads until done() holds; false when the writer ended first or the time ran out.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        QElapsedTimer waited;
        waited.start();
        while (!done()) {
            if (_process.state() == QProcess::NotRunning || waited.elapsed() > timeout.count())
                return false;
            _process.waitForReadyRead(20);
            _output += _process.readAllStandardOutput();
        }
        return true;
    }
    // Waits pause, reads what the writer said until then, and kills it at once. True when it
    // was still running and the kill ended it.
    bool killAfter(std::chrono::microseconds pause) {
        QThread::usleep(static_cast<unsigned long>(pause.count()));
        _output += _process.readAllStandardOutput();
        ::kill(static_cast<pid_t>(_process.processId()), SIGKILL);
        return _process.waitForFinished(5000) && _process.exitStatus() == QProcess::CrashExit;
    }

private:
    QProcess _process;
    QByteArray _output;
    QElapsedTimer _clock;
};

} // namespace korva::test
