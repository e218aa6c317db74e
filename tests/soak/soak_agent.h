#pragma once

// The agent of the soak: inside the running application it signs in through the login page,
// then for the run's length opens conversations from the list, types and sends texts in the
// composer, translates customers' messages and switches projects, while the back end's
// customer writes and its broker is restarted. It samples the process (ProcessCensus), times
// the UI thread's longest gaps, and at the end compares the list and the open conversation
// with what the back end holds. The verdict is the application's exit code.

#include "process_census.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace korva {
class MainPageDesktop;
}

namespace korva::soak {

struct SoakOptions {
    std::chrono::seconds length{120};
    qint64 backendPid = 0;
    QString baseUrl; // the back end's, for the final comparison
    QString email;   // the demo account
    QString password;
    QString imUserId;
    int stallBoundMs = 50; // scaled for the sanitizer build by the caller
    // Where the UI thread's stack goes (gdb, when installed, run from a watcher thread) when it
    // stalls a second or more, the first three times; empty: not looked at.
    QString stallStacks;
    double rssGrowthBound = 0.10;
};

class SoakAgent : public QObject {
    Q_OBJECT
public:
    explicit SoakAgent(SoakOptions options, QObject* parent = nullptr);
    ~SoakAgent() override;

    // Starts the agent: it waits for the login page.
    void start();

private:
    struct Sample {
        qint64 atMs = 0;
        Census census;
        bool brokerAway = false; // down, or reconnecting and catching up
    };
    struct Stall {
        qint64 gapMs = 0;
        qint64 cpuMs = 0; // the UI thread's own CPU time in the gap: the rest it waited
        qint64 atMs = 0;
        QString during;
    };

    void _signIn();
    void _tick();
    void _act();
    void _openConversation();
    void _sendText();
    void _typeNext();
    void _translate();
    void _switchProject();
    void _sample();
    void _noteGap();
    void _check();
    void _finish();
    MainPageDesktop* _main() const;
    qint64 _elapsed() const { return _soakClock.isValid() ? _soakClock.elapsed() : 0; }
    void _log(const QString& line) const;

    void _watchStalls();
    void _heapProfile(const QString& when) const;
    bool _scrollPass();

    SoakOptions _o;
    std::atomic<qint64> _lastTickMs{0};
    std::atomic<bool> _watching{false};
    std::thread _watcher;
    QRandomGenerator _random{20261217};
    QTimer _step;
    QTimer _probe;
    QTimer _typing;
    QElapsedTimer _startClock;
    QElapsedTimer _soakClock;
    QElapsedTimer _sinceProbe;
    qint64 _probeCpuNs = 0;
    bool _signedInAsked = false;
    bool _running = false;
    bool _traffic = false;

    // Schedule, in ms since the soak began.
    qint64 _warmUpMs = 0;
    qint64 _nextActionMs = 0;
    qint64 _nextSampleMs = 0;
    QList<qint64> _brokerStops;
    QList<qint64> _projectSwitches;
    qint64 _brokerStartAtMs = -1;
    qint64 _brokerBackAtMs = -1; // when the broker last came back

    // Typing in progress.
    QString _typed;
    int _typedAt = 0;

    QString _doing = QStringLiteral("sign-in");
    QList<Stall> _stalls; // the longest few
    qint64 _longestGapMs = 0;
    qint64 _longestAfterWarmUpMs = 0;
    int _gapsOverBound = 0;
    QList<Sample> _samples;
    int _warmUpSample = -1;
    QStringList _warmDescriptors;
    QStringList _warmThreads;
    QStringList _warmTimers;
    QSet<QString> _scrolledProjects; // lists scrolled through in the warm-up
    int _scrollRow = 0;

    int _received = 0; // customers' messages the window heard of
    int _opened = 0;
    int _sent = 0;
    int _translated = 0;
    int _switches = 0;
    int _brokerRestarts = 0;
    int _checkTries = 0;
    int _missing = 0;
    int _comparedRows = 0;
    int _comparedMessages = 0;
    QElapsedTimer _checkClock;
};

} // namespace korva::soak
