#include "soak_agent.h"

#if defined(KORVA_SANITIZED)
#include <sanitizer/common_interface_defs.h>
#endif

#include "app/page_host.h"
#include "app/root_window.h"
#include "controllers/contacts_controller.h"
#include "controllers/main_controller.h"
#include "framework/dependency_registry.h"
#include "kit/korva_buttons.h"
#include "kit/uniform_list_view.h"
#include "storage/storage_service.h"
#include "views/chat/chat_body.h"
#include "views/chat/chat_pane.h"
#include "views/chat/chat_rows_model.h"
#include "views/chat/chat_view.h"
#include "views/chat/chat_view_port.h"
#include "views/chat/message_input_bar.h"
#include "views/conversations/conversation_list_model.h"
#include "views/conversations/conversation_list_pane.h"
#include "views/conversations/conversation_row_delegate.h"
#include "views/conversations/conversation_search_model.h"
#include "views/login/login_page.h"
#include "views/login/password_line_edit.h"
#include "views/main/desktop_project_popover.h"
#include "views/main/main_page_desktop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace korva::soak {

namespace {

using namespace std::chrono_literals;

// Often enough that each fifth of a short run holds a count's quiet moments.
constexpr qint64 kSampleEveryMs = 1000;
constexpr int kLogEverySamples = 30;
constexpr qint64 kMemoryWarmUpMs = 300000;
constexpr qint64 kBrokerDownMs = 3000;
// The reconnection (up to a back-off step) and the catch-up after the broker is back.
constexpr qint64 kBrokerSettleMs = 12000;
constexpr qint64 kProjectAwayMs = 20000;
// What the last seconds of traffic may still have in flight when the comparison starts.
constexpr qint64 kInFlightMs = 3000;
constexpr qint64 kCheckForMs = 20000;

// The calling thread's CPU time: a stall with little of it was spent waiting, not working.
qint64 threadCpuNs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

const QStringList kLines = {
    QStringLiteral("Thanks, let me check that for you."),
    QStringLiteral("It ships within two working days."),
    QStringLiteral("Could you send me your order number?"),
    QStringLiteral("I have updated the address."),
    QStringLiteral("You're welcome, have a nice day!"),
};

RootWindow* rootWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* root = qobject_cast<RootWindow*>(w))
            return root;
    return nullptr;
}

ChatView* chatViewOf(MainPageDesktop* main) {
    auto* pane = main ? qobject_cast<ChatPane*>(main->chatPane()) : nullptr;
    return pane ? qobject_cast<ChatView*>(pane->chatView()) : nullptr;
}

QString keyOf(const ContactsModel& row) {
    return row.conversWith.value_or(row.recipient.value_or(QString()));
}

// A GET of the back end's REST interface, waited for (the comparison at the end only).
std::optional<QJsonObject> getJson(QNetworkAccessManager& nam, const QUrl& url, const QString& token) {
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", token.toUtf8());
    request.setTransferTimeout(30000);
    QNetworkReply* reply = nam.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        std::printf("soak: GET %s: %s\n", qPrintable(url.path()), qPrintable(reply->errorString()));
        return std::nullopt;
    }
    return QJsonDocument::fromJson(reply->readAll()).object();
}

QString mib(qint64 kib) {
    return QString::number(double(kib) / 1024.0, 'f', 1) + QStringLiteral(" MiB");
}

} // namespace

SoakAgent::SoakAgent(SoakOptions options, QObject* parent)
    : QObject(parent)
    , _o(std::move(options)) {
    _step.setInterval(100ms);
    connect(&_step, &QTimer::timeout, this, &SoakAgent::_tick);
    _probe.setTimerType(Qt::PreciseTimer);
    _probe.setInterval(2ms);
    connect(&_probe, &QTimer::timeout, this, &SoakAgent::_noteGap);
    _typing.setInterval(15ms);
    connect(&_typing, &QTimer::timeout, this, &SoakAgent::_typeNext);
}

SoakAgent::~SoakAgent() {
    _watching = false;
    if (_watcher.joinable())
        _watcher.join();
}

void SoakAgent::start() {
    _startClock.start();
    _step.start();
    // The monotonic clock's reading at the start, so a stall's moment can be found in a profile
    // recorded on that clock (perf record -k CLOCK_MONOTONIC).
    _log(QStringLiteral("monotonic clock at the start: %1 ms").arg(_startClock.msecsSinceReference()));
}

// A stall of a second or more, seen from another thread: gdb prints the UI thread's stack while
// it still stands (diagnosis only; the first three).
void SoakAgent::_watchStalls() {
    const QByteArray out = QFile::encodeName(_o.stallStacks);
    int taken = 0;
    qint64 reportedTick = -1;
    while (_watching && taken < 3) {
        std::this_thread::sleep_for(100ms);
        const qint64 tick = _lastTickMs.load();
        if (tick == 0 || tick == reportedTick || _startClock.elapsed() - tick < 1000)
            continue;
        reportedTick = tick;
        ++taken;
        const QByteArray command = "gdb -p " + QByteArray::number(qint64(::getpid())) +
                                   " -batch -ex 'thread 1' -ex 'bt 40' >> '" + out + "' 2>/dev/null";
        [[maybe_unused]] const int rc = std::system(command.constData());
    }
}

void SoakAgent::_log(const QString& line) const {
    std::printf("soak: %s\n", qPrintable(line));
    std::fflush(stdout);
}

MainPageDesktop* SoakAgent::_main() const {
    RootWindow* root = rootWindow();
    return root ? qobject_cast<MainPageDesktop*>(root->pageHost().currentPage()) : nullptr;
}

void SoakAgent::_tick() {
    if (!_running) {
        _signIn();
        return;
    }
    if (!_traffic)
        return;
    const qint64 now = _elapsed();
    const qint64 length = std::chrono::milliseconds(_o.length).count();
    if (now >= length) {
        _traffic = false;
        _typing.stop();
        _probe.stop();
        _watching = false;
        _sample();
        _log(QStringLiteral("traffic over after %1 s; comparing with the back end").arg(now / 1000));
        QTimer::singleShot(6s, this, [this] {
            _checkClock.start();
            _check();
        });
        return;
    }
    if (!_brokerStops.isEmpty() && now >= _brokerStops.first()) {
        _brokerStops.removeFirst();
        ::kill(pid_t(_o.backendPid), SIGUSR1);
        _brokerStartAtMs = now + kBrokerDownMs;
        _log(QStringLiteral("%1 s: broker stopped").arg(now / 1000));
    }
    if (_brokerStartAtMs >= 0 && now >= _brokerStartAtMs) {
        _brokerStartAtMs = -1;
        _brokerBackAtMs = now;
        ::kill(pid_t(_o.backendPid), SIGUSR2);
        ++_brokerRestarts;
        _log(QStringLiteral("%1 s: broker started again").arg(now / 1000));
    }
    if (now >= _nextSampleMs) {
        _nextSampleMs += kSampleEveryMs;
        _sample();
    }
    if (_typing.isActive())
        return;
    if (!_projectSwitches.isEmpty() && now >= _projectSwitches.first()) {
        _projectSwitches.removeFirst();
        _switchProject();
        return;
    }
    if (_scrollPass())
        return;
    if (now >= _nextActionMs) {
        _nextActionMs = now + 1200 + qint64(_random.bounded(800));
        _act();
    }
}

// During the warm-up the list is scrolled through once in each project, a page a step, so that
// what its rows keep (their pictures, their shaped texts) is made before the heap is judged.
bool SoakAgent::_scrollPass() {
    // Only where memory is judged: a short run's warm-up is better spent opening conversations.
    if (_warmUpMs < kMemoryWarmUpMs || _elapsed() >= _warmUpMs)
        return false;
    MainPageDesktop* main = _main();
    auto* list = main ? qobject_cast<ConversationListPane*>(main->listPane()) : nullptr;
    auto& registry = DependencyRegistry::instance();
    if (!list || !registry.hasInstance<ContactsController>())
        return false;
    const QString project = registry.find<ContactsController>()->projectIdText();
    const int rows = list->model()->rowCount();
    if (project.isEmpty() || _scrolledProjects.contains(project) || rows == 0)
        return false;
    UniformListView* view = list->listView();
    if (_scrollRow >= rows) {
        _scrolledProjects.insert(project);
        _scrollRow = 0;
        view->scrollToTop();
        return false;
    }
    const int page = std::max(1, view->viewport()->height() / ConversationRowDelegate::kRowHeight);
    _scrollRow = std::min(rows, _scrollRow + page);
    _doing = QStringLiteral("scrolling the list");
    view->scrollTo(list->model()->index(_scrollRow - 1, 0), QAbstractItemView::PositionAtBottom);
    return true;
}

void SoakAgent::_signIn() {
    if (_startClock.elapsed() > 180000) {
        _log(QStringLiteral("FAIL: not signed in with the list shown after 180 s"));
        QCoreApplication::exit(3);
        return;
    }
    RootWindow* root = rootWindow();
    if (!root)
        return;
    QWidget* page = root->pageHost().currentPage();
    if (auto* login = qobject_cast<LoginPage*>(page); login && !_signedInAsked && login->isVisible()) {
        login->emailField()->setFocus();
        QTest::keyClicks(login->emailField(), _o.email);
        QTest::keyClicks(login->passwordField(), _o.password);
        QTest::mouseClick(login->loginButton(), Qt::LeftButton);
        _signedInAsked = true;
        _log(QStringLiteral("signing in"));
        return;
    }
    auto* main = qobject_cast<MainPageDesktop*>(page);
    if (!main || !DependencyRegistry::instance().hasInstance<MainController>())
        return;
    auto hub = DependencyRegistry::instance().find<MainController>();
    auto* list = qobject_cast<ConversationListPane*>(main->listPane());
    if (!hub->isStarted() || !list || list->model()->rowCount() < 100 || !chatViewOf(main))
        return;

    connect(hub.get(), &MainController::messagePulse, this, [this](const MessageModelPtr& m) {
        const QString sender = m ? m->sender.value_or(QString()) : QString();
        if (!sender.isEmpty() && sender != _o.imUserId && sender != QLatin1String("system"))
            ++_received;
    });
    _running = true;
    _traffic = true;
    _soakClock.start();
    const qint64 length = std::chrono::milliseconds(_o.length).count();
    // The warm-up holds a trip to the other project and back (its list, feeds and caches made
    // once); after it come the broker's restarts and more trips, so a step of either shows.
    if (length >= 600000) {
        _warmUpMs = 300000;
        for (qint64 t = 150000; t <= length - 60000; t += 300000)
            _brokerStops.append(t);
        for (qint64 t = 60000; t + kProjectAwayMs <= length - 90000; t += 180000)
            _projectSwitches << t << t + kProjectAwayMs;
    } else {
        // Two minutes: to the other project and back at 10 s and 25 s, the broker down at 55 s,
        // the trip again at 70 s; the warm-up is the first 40 s.
        _warmUpMs = length / 3;
        _brokerStops.append(length * 11 / 24);
        _projectSwitches << length / 12 << length / 12 + length / 8 << length * 7 / 12
                         << length * 7 / 12 + length / 8;
    }
    // A stall's moment is given from here: this is the monotonic clock's reading of it.
    _log(QStringLiteral(
             "signed in after %1 s with %2 rows; %3 s of traffic, warm-up %4 s (monotonic clock %5 ms)")
             .arg(_startClock.elapsed() / 1000)
             .arg(list->model()->rowCount())
             .arg(length / 1000)
             .arg(_warmUpMs / 1000)
             .arg(_soakClock.msecsSinceReference()));
    _sinceProbe.start();
    _probeCpuNs = threadCpuNs();
    _probe.start();
    if (!_o.stallStacks.isEmpty()) {
        _lastTickMs = _startClock.elapsed();
        _watching = true;
        _watcher = std::thread([this] { _watchStalls(); });
    }
    _sample();
    _nextSampleMs = kSampleEveryMs;
    _nextActionMs = 1000;
}

void SoakAgent::_act() {
    const quint32 pick = _random.bounded(100);
    if (pick < 40)
        _openConversation();
    else if (pick < 80)
        _sendText();
    else
        _translate();
}

void SoakAgent::_openConversation() {
    MainPageDesktop* main = _main();
    auto* list = main ? qobject_cast<ConversationListPane*>(main->listPane()) : nullptr;
    if (!list)
        return;
    const int rows = list->model()->rowCount();
    if (rows == 0)
        return;
    // Mostly the busy rows near the top, often one anywhere in the list.
    const int row = int(_random.bounded(quint32(_random.bounded(2) ? std::min(rows, 8) : rows)));
    const QModelIndex index = list->model()->index(row, 0);
    UniformListView* view = list->listView();
    view->scrollTo(index);
    const QRect rect = view->visualRect(index);
    if (!rect.isValid() || !view->viewport()->rect().contains(rect.center()))
        return;
    _doing = QStringLiteral("opening row %1").arg(row);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center() + QPoint(-rect.width() / 4, 0));
    ++_opened;
}

void SoakAgent::_sendText() {
    MainPageDesktop* main = _main();
    auto* pane = main ? qobject_cast<ChatPane*>(main->chatPane()) : nullptr;
    ChatView* view = chatViewOf(main);
    auto* composer = view ? qobject_cast<MessageInputBar*>(view->composer()) : nullptr;
    if (!pane || !composer || !pane->sendAllowed() || !view->isComposerShown() || !composer->isVisible()) {
        _openConversation();
        return;
    }
    _doing = QStringLiteral("typing");
    QTest::mouseClick(composer->textField()->viewport(), Qt::LeftButton);
    _typed = QStringLiteral("soak %1: %2").arg(_sent + 1).arg(kLines.at(int(_random.bounded(5))));
    _typedAt = 0;
    _typing.start();
}

// One key a turn, as a person types; Return at the end.
void SoakAgent::_typeNext() {
    ChatView* view = chatViewOf(_main());
    auto* composer = view ? qobject_cast<MessageInputBar*>(view->composer()) : nullptr;
    if (!composer || !composer->isVisible()) {
        _typing.stop();
        return;
    }
    if (_typedAt < _typed.size()) {
        QTest::keyClicks(composer->textField(), _typed.mid(_typedAt++, 1));
        return;
    }
    _typing.stop();
    _doing = QStringLiteral("sending");
    QTest::keyClick(composer->textField(), Qt::Key_Return);
    ++_sent;
}

void SoakAgent::_translate() {
    ChatView* view = chatViewOf(_main());
    ChatViewPort* port = view ? view->port() : nullptr;
    if (!port) {
        _openConversation();
        return;
    }
    ChatRowsModel* rows = view->body()->rows();
    for (int r = rows->rowCount() - 1, seen = 0; r >= 0 && seen < 30; --r, ++seen) {
        const MessageModelPtr& m = rows->messageAt(r);
        if (!m || m->translatedText || m->text.value_or(QString()).isEmpty())
            continue;
        const QString sender = m->sender.value_or(QString());
        if (sender == _o.imUserId || sender == QLatin1String("system") || !port->shouldShowTranslateMenu(*m))
            continue;
        _doing = QStringLiteral("translating");
        port->translate(m);
        ++_translated;
        return;
    }
    _sendText();
}

void SoakAgent::_switchProject() {
    MainPageDesktop* main = _main();
    auto* list = main ? qobject_cast<ConversationListPane*>(main->listPane()) : nullptr;
    auto* button =
        list ? list->findChild<QAbstractButton*>(QStringLiteral("desktop_project_button")) : nullptr;
    if (!button)
        return;
    _doing = QStringLiteral("opening the project popover");
    QTest::mouseClick(button, Qt::LeftButton);
    if (!main->popover())
        return;
    for (ProjectRow* row : main->popover()->rows()) {
        if (row->isSelectedRow())
            continue;
        _doing = QStringLiteral("switching to ") + row->label();
        QTest::mouseClick(row, Qt::LeftButton);
        ++_switches;
        _log(QStringLiteral("%1 s: switched to %2").arg(_elapsed() / 1000).arg(row->label()));
        return;
    }
}

void SoakAgent::_noteGap() {
    const qint64 gap = _sinceProbe.restart();
    const qint64 cpuNs = threadCpuNs();
    const qint64 cpuMs = (cpuNs - _probeCpuNs) / 1000000;
    _probeCpuNs = cpuNs;
    _lastTickMs = _startClock.elapsed();
    if (gap > _o.stallBoundMs)
        ++_gapsOverBound;
    if (_elapsed() >= _warmUpMs)
        _longestAfterWarmUpMs = std::max(_longestAfterWarmUpMs, gap);
    if (gap <= _longestGapMs && _stalls.size() >= 5 && gap <= _stalls.last().gapMs)
        return;
    _longestGapMs = std::max(_longestGapMs, gap);
    _stalls.append({gap, cpuMs, _elapsed(), _doing});
    std::sort(_stalls.begin(), _stalls.end(),
              [](const Stall& a, const Stall& b) { return a.gapMs > b.gapMs; });
    if (_stalls.size() > 5)
        _stalls.removeLast();
}

void SoakAgent::_sample() {
    const Census c = ProcessCensus::take();
    const qint64 now = _elapsed();
    _samples.append(
        {now, c, _brokerStartAtMs >= 0 || (_brokerBackAtMs >= 0 && now < _brokerBackAtMs + kBrokerSettleMs)});
    if (_warmUpSample < 0 && _elapsed() >= _warmUpMs) {
        _warmUpSample = int(_samples.size()) - 1;
        _warmDescriptors = ProcessCensus::descriptorKinds();
        _warmThreads = ProcessCensus::threadNames();
        _warmTimers = ProcessCensus::timerOwners();
        _heapProfile(QStringLiteral("after the warm-up"));
    }
    if (_samples.size() % kLogEverySamples == 1)
        _log(QStringLiteral("%1 s: rss %2 (heap %11), fds %3, threads %4, UI timers %5, objects %6; sent %7, "
                            "opened %8, translated %9; longest UI gap %10 ms")
                 .arg(_elapsed() / 1000)
                 .arg(mib(c.rssKiB))
                 .arg(c.fds)
                 .arg(c.threads)
                 .arg(c.uiTimers)
                 .arg(c.objects)
                 .arg(_sent)
                 .arg(_opened)
                 .arg(_translated)
                 .arg(_longestGapMs)
                 .arg(c.heapKiB >= 0 ? mib(c.heapKiB) : QStringLiteral("n/a")));
    // The census is this program's own work, not the application's.
    _sinceProbe.restart();
    _probeCpuNs = threadCpuNs();
}

void SoakAgent::_check() {
    ++_checkTries;
    MainPageDesktop* main = _main();
    auto& registry = DependencyRegistry::instance();
    if (!main || !registry.hasInstance<ContactsController>() || !registry.hasInstance<MainController>()) {
        _log(QStringLiteral("FAIL: the main window is gone"));
        QCoreApplication::exit(4);
        return;
    }
    auto store = registry.find<ContactsController>();
    auto hub = registry.find<MainController>();
    auto* list = qobject_cast<ConversationListPane*>(main->listPane());
    const QString project = store->projectId().value_or(QString());
    const QString token = StorageService::imToken().value_or(QString());
    // What the window shows is read first: it may lag the back end by what is in flight (the
    // last seconds, left out), never lead it.
    const qint64 cutoff = QDateTime::currentMSecsSinceEpoch() - kInFlightMs;
    QHash<QString, ContactsModelPtr> shown;
    QStringList rowFaults;
    for (const ContactsModelPtr& row : list->model()->sourceModel()->rows()) {
        if (shown.contains(keyOf(*row)))
            rowFaults << keyOf(*row) + QStringLiteral(" twice in the list");
        shown.insert(keyOf(*row), std::make_shared<ContactsModel>(*row));
    }
    const QString open = hub->openConversationKey().value_or(QString());
    ChatView* view = chatViewOf(main);
    QSet<QString> ids;
    qint64 oldest = std::numeric_limits<qint64>::max();
    if (view) {
        ChatRowsModel* rows = view->body()->rows();
        for (int r = 0; r < rows->rowCount(); ++r)
            if (const MessageModelPtr& m = rows->messageAt(r)) {
                ids.insert(m->messageId.value_or(QString()));
                if (m->timestamp)
                    oldest = std::min(oldest, *m->timestamp);
            }
    }
    QNetworkAccessManager nam;
    const QString chat = _o.baseUrl + QStringLiteral("/chatapi/api/didoduvu/") + _o.imUserId;

    // The list: every conversation's newest message as the back end has it.
    int rowsCompared = 0;
    {
        QUrl url(chat + QStringLiteral("/conversations"));
        url.setQuery(QUrlQuery{{QStringLiteral("projectId"), project}});
        const auto answer = getJson(nam, url, token);
        if (!answer) {
            rowFaults << QStringLiteral("the back end's list could not be read");
        } else {
            for (const QJsonValue& v : answer->value(QStringLiteral("result")).toArray()) {
                const QJsonObject o = v.toObject();
                const qint64 ts = o.value(QStringLiteral("timestamp")).toInteger();
                if (ts >= cutoff)
                    continue;
                ++rowsCompared;
                const QString key = o.value(QStringLiteral("conversWith")).toString();
                const ContactsModelPtr row = shown.value(key);
                const QString text = o.value(QStringLiteral("text")).toString();
                if (!row)
                    rowFaults << key + QStringLiteral(" not in the list");
                else if (row->timestamp.value_or(0) < ts ||
                         (row->timestamp.value_or(0) == ts && row->text.value_or(QString()) != text) ||
                         (row->timestamp.value_or(0) > ts && row->timestamp.value_or(0) < cutoff))
                    rowFaults << QStringLiteral("%1: list has \"%2\" at %3, back end \"%4\" at %5")
                                     .arg(key, row->text.value_or(QString()))
                                     .arg(row->timestamp.value_or(0))
                                     .arg(text)
                                     .arg(ts);
            }
        }
    }

    // The open conversation: every message the back end holds from the oldest one shown on.
    QStringList messageFaults;
    int messagesCompared = 0;
    if (!open.isEmpty() && view) {
        qint64 before = 0;
        for (int page = 0; page < 20; ++page) {
            QUrl url(chat + QStringLiteral("/conversations/") + open + QStringLiteral("/messages"));
            if (before > 0)
                url.setQuery(QUrlQuery{{QStringLiteral("timestamp"), QString::number(before)}});
            const auto answer = getJson(nam, url, token);
            if (!answer) {
                messageFaults << QStringLiteral("the back end's history could not be read");
                break;
            }
            const QJsonArray items = answer->value(QStringLiteral("result")).toArray();
            bool older = false;
            for (const QJsonValue& v : items) {
                const QJsonObject m = v.toObject();
                const qint64 ts = m.value(QStringLiteral("timestamp")).toInteger();
                before = ts;
                if (ts < oldest) {
                    older = true;
                    break;
                }
                // The window shows no system lines.
                if (ts >= cutoff || m.value(QStringLiteral("sender")) == QLatin1String("system"))
                    continue;
                ++messagesCompared;
                const QString id = m.value(QStringLiteral("message_id")).toString();
                if (!ids.contains(id))
                    messageFaults << QStringLiteral("%1 (\"%2\") not in the open conversation")
                                         .arg(id, m.value(QStringLiteral("text")).toString());
            }
            if (older || items.size() < 40)
                break;
        }
    }

    const bool clean = rowFaults.isEmpty() && messageFaults.isEmpty();
    if (!clean && _checkClock.elapsed() < kCheckForMs) {
        QTimer::singleShot(1s, this, &SoakAgent::_check);
        return;
    }
    _log(QStringLiteral("compared %1 list rows of project %2 and %3 messages of the open conversation %4 "
                        "(%5 tries)")
             .arg(rowsCompared)
             .arg(project)
             .arg(messagesCompared)
             .arg(open)
             .arg(_checkTries));
    for (const QString& f : rowFaults.mid(0, 20))
        _log(QStringLiteral("  list: ") + f);
    for (const QString& f : messageFaults.mid(0, 20))
        _log(QStringLiteral("  open conversation: ") + f);
    _missing = int(rowFaults.size() + messageFaults.size());
    _comparedRows = rowsCompared;
    _comparedMessages = messagesCompared;
    _finish();
}

// Diagnosis only (KORVA_SOAK_HEAP_PROFILE set, sanitizer build): the allocations in use by
// their stacks, on the standard error.
void SoakAgent::_heapProfile(const QString& when) const {
#if defined(KORVA_SANITIZED)
    if (!std::getenv("KORVA_SOAK_HEAP_PROFILE"))
        return;
    std::fprintf(stderr, "soak: heap profile %s\n", qPrintable(when));
    __sanitizer_print_memory_profile(90, 40);
#else
    Q_UNUSED(when);
#endif
}

void SoakAgent::_finish() {
    _heapProfile(QStringLiteral("at the end"));
    QStringList faults;
    const Sample& first = _samples.first();
    const Sample& last = _samples.last();
    const Sample& warm = _samples.at(std::max(0, _warmUpSample));
    if (_warmUpSample < 0)
        faults << QStringLiteral("the run ended before its warm-up did");
    const auto growthOf = [](qint64 from, qint64 to) {
        return double(to - from) / double(std::max<qint64>(1, from));
    };
    const double growth = growthOf(warm.census.rssKiB, last.census.rssKiB);
    const double heapGrowth = growthOf(warm.census.heapKiB, last.census.heapKiB);
    // Under AddressSanitizer the resident size also holds its own bookkeeping, which only grows
    // (the stack of every new allocation site, the shadow of every page touched) and its
    // quarantine: there the bound is on the heap the application has in use, which its
    // allocator tells exactly; the resident size is shown beside it.
    const bool heapBound = warm.census.heapKiB > 0;
    const double bounded = heapBound ? heapGrowth : growth;
    // Memory is judged only after a warm-up of minutes: in a short run the bounded caches (the
    // message cache's pages, the rows' pictures and shaped texts) are still filling at 20
    // messages a second, and a short run cannot tell that from a leak.
    const bool memoryJudged = _warmUpMs >= kMemoryWarmUpMs;
    if (!memoryJudged)
        _log(QStringLiteral("memory not judged: a warm-up of %1 s (judged from %2 s on)")
                 .arg(_warmUpMs / 1000)
                 .arg(kMemoryWarmUpMs / 1000));
    if (memoryJudged && bounded > _o.rssGrowthBound)
        faults << QStringLiteral("%1 grew %2 % after the warm-up (bound %3 %)")
                      .arg(heapBound ? QStringLiteral("the heap in use") : QStringLiteral("RSS"))
                      .arg(bounded * 100, 0, 'f', 1)
                      .arg(_o.rssGrowthBound * 100, 0, 'f', 0);
    // A count grows when even its lowest value of the run's last fifth is above its lowest of the
    // middle fifth after the warm-up: in-flight requests, timers and pool threads come and go. Samples
    // taken while the broker was away are left out: its connection's socket and thread are gone
    // then, which would make a floor the rest of the run never goes down to.
    const qint64 span = last.atMs - warm.atMs;
    const auto floorOf = [this](qint64 from, qint64 to, auto field) {
        int low = std::numeric_limits<int>::max();
        for (const Sample& s : _samples)
            if (s.atMs >= from && s.atMs <= to && !s.brokerAway)
                low = std::min(low, field(s.census));
        return low == std::numeric_limits<int>::max() ? -1 : low;
    };
    struct Count {
        const char* name;
        std::function<int(const Census&)> field;
        int slack; // what a run of a few minutes may show without a leak (see below)
    };
    // A run of minutes cannot wait out every one-time start (a feature used first late) or every
    // moment with a request in flight (each holds a 30 s timer): it allows a few. A leak of one per
    // message or per conversation opened gives hundreds. Runs of 10 minutes or more allow none.
    const bool shortRun = _warmUpMs < kMemoryWarmUpMs;
    const QList<Count> counts{
        {"file descriptors", [](const Census& c) { return c.fds; }, shortRun ? 4 : 0},
        {"threads", [](const Census& c) { return c.threads; }, shortRun ? 2 : 0},
        {"UI-thread timers", [](const Census& c) { return c.uiTimers; }, shortRun ? 3 : 0}};
    QStringList floors;
    for (const Count& count : counts) {
        // The middle fifth, not the first after the warm-up: what a feature opens the first time
        // it is used (the sound output and its threads at the first audio or video, say) is
        // made once, and may come just after a short warm-up.
        const int early = floorOf(warm.atMs + 2 * span / 5, warm.atMs + 3 * span / 5, count.field);
        const int late = floorOf(last.atMs - span / 5, last.atMs, count.field);
        floors << QStringLiteral("%1 %2 -> %3 (start %4, end %5)")
                      .arg(QLatin1String(count.name))
                      .arg(early)
                      .arg(late)
                      .arg(count.field(first.census))
                      .arg(count.field(last.census));
        if (early < 0 || late < 0)
            faults << QStringLiteral("%1: no sample with the broker up to compare")
                          .arg(QLatin1String(count.name));
        else if (late > early + count.slack)
            faults << QStringLiteral("%1 grew: lowest %2 mid-run, lowest %3 at the end (allowed %4 more)")
                          .arg(QLatin1String(count.name))
                          .arg(early)
                          .arg(late)
                          .arg(count.slack);
    }
    if (_longestGapMs > _o.stallBoundMs)
        faults << QStringLiteral("the UI thread stalled %1 ms (bound %2 ms)")
                      .arg(_longestGapMs)
                      .arg(_o.stallBoundMs);
    if (_missing > 0)
        faults << QStringLiteral("%1 rows or messages missing or stale at the end").arg(_missing);

    _log(QStringLiteral("RSS %1 at the start, %2 after the warm-up (%3 s), %4 at the end (%5 %)")
             .arg(mib(first.census.rssKiB), mib(warm.census.rssKiB))
             .arg(warm.atMs / 1000)
             .arg(mib(last.census.rssKiB))
             .arg(growth * 100, 0, 'f', 1));
    if (heapBound)
        _log(QStringLiteral("heap in use %1 at the start, %2 after the warm-up, %3 at the end (%4 %)")
                 .arg(mib(first.census.heapKiB), mib(warm.census.heapKiB), mib(last.census.heapKiB))
                 .arg(heapGrowth * 100, 0, 'f', 1));
    _log(QStringLiteral("lowest mid-run -> lowest at the end: ") + floors.join(QStringLiteral("; ")));
    const auto grown = [](const QStringList& before, const QStringList& after) {
        QMap<QString, int> count;
        for (const QString& k : after)
            ++count[k];
        for (const QString& k : before)
            --count[k];
        QStringList out;
        for (auto it = count.cbegin(); it != count.cend(); ++it)
            if (it.value() != 0)
                out << QStringLiteral("%1 %2%3")
                           .arg(it.key(), it.value() > 0 ? QStringLiteral("+") : QString())
                           .arg(it.value());
        return out.isEmpty() ? QStringLiteral("none") : out.join(QStringLiteral(", "));
    };
    _log(QStringLiteral("descriptors since the warm-up: ") +
         grown(_warmDescriptors, ProcessCensus::descriptorKinds()));
    _log(QStringLiteral("threads since the warm-up: ") + grown(_warmThreads, ProcessCensus::threadNames()));
    _log(QStringLiteral("UI-thread timers since the warm-up: ") +
         grown(_warmTimers, ProcessCensus::timerOwners()));
    _log(QStringLiteral("QObjects %1 at the start, %2 after the warm-up, %3 at the end")
             .arg(first.census.objects)
             .arg(warm.census.objects)
             .arg(last.census.objects));
    _log(QStringLiteral(
             "longest UI-thread stall %1 ms (bound %2 ms), %3 after the warm-up; %4 gaps over the bound")
             .arg(_longestGapMs)
             .arg(_o.stallBoundMs)
             .arg(_longestAfterWarmUpMs)
             .arg(_gapsOverBound));
    for (const Stall& s : _stalls)
        _log(QStringLiteral("  %1 ms (%2 ms on the CPU) at %3 s, while %4")
                 .arg(s.gapMs)
                 .arg(s.cpuMs)
                 .arg(s.atMs / 1000.0, 0, 'f', 1)
                 .arg(s.during));
    _log(
        QStringLiteral("agent: %1 texts sent, %2 conversations opened, %3 translations, %4 project switches; "
                       "%5 broker restarts; %6 customer messages received")
            .arg(_sent)
            .arg(_opened)
            .arg(_translated)
            .arg(_switches)
            .arg(_brokerRestarts)
            .arg(_received));
    _log(QStringLiteral("missing or stale at the end: %1 (of %2 rows and %3 messages compared)")
             .arg(_missing)
             .arg(_comparedRows)
             .arg(_comparedMessages));
    for (const QString& f : faults)
        _log(QStringLiteral("FAIL: ") + f);
    if (faults.isEmpty())
        _log(QStringLiteral("PASS"));
    QCoreApplication::exit(faults.isEmpty() ? 0 : 2);
}

} // namespace korva::soak
