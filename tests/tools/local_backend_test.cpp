// The local back end as the application meets it: the program itself is started, and the
// real business services, the real broker service and a real feed socket talk to it over TLS
// with the CA it made at start-up.
#include "app/key_value_token_storage.h"
#include "business/ai_host_service.h"
#include "business/auth_service.h"
#include "business/chat_service.h"
#include "business/conversation_service.h"
#include "business/project_service.h"
#include "business/translate_service.h"
#include "business/upload_service.h"
#include "live/mqtt_service.h"
#include "live/session_guard.h"
#include "network/api_provider.h"
#include "storage/storage_service.h"
#include "support/local_backend_process.h"
#include "support/qt_printers.h"
#include "support/sanitizer.h"
#include "support/task_runner.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QProcess>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <csignal>
#include <limits>
#include <ostream>
#include <thread>

namespace korva {
namespace {

using namespace test;
using namespace std::chrono_literals;

struct Seen {
    QString kind; // "added" or "updated"
    QJsonObject message;
};

class LocalBackendRoad : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        startBackend({QStringLiteral("--customer-every"), QStringLiteral("1500"),
                      QStringLiteral("--status-step"), QStringLiteral("200")});
    }
    static void startBackend(const QStringList& arguments, const QString& logFile = {}) {
        qputenv("no_proxy", "127.0.0.1,localhost");
        qputenv("NO_PROXY", "127.0.0.1,localhost");
        dir = new QTemporaryDir();
        process = new LocalBackendProcess();
        process->setLogFile(logFile);
        baseUrl.clear();
        if (!process->start(QStringLiteral(KORVA_LOCAL_BACKEND), dir->path(), arguments))
            return;
        baseUrl = process->baseUrl();
        caFile = process->caFile();
        process->trustInThisProcess();
    }
    static void TearDownTestSuite() {
        delete process;
        process = nullptr;
        delete dir; // removes the folder with the CA, the broker's files and the media
        dir = nullptr;
    }

    void SetUp() override {
        ASSERT_FALSE(baseUrl.isEmpty()) << "the local back end did not start";
        StorageService::setBoxForTesting(nullptr);
        ApiProvider::Options options;
        options.baseUrl = baseUrl;
        api = ApiProvider::create(
            std::make_shared<KeyValueTokenStorage>(),
            [this]() -> QCoro::Task<bool> { return auth->ensureImToken(); }, SessionGuard::instance(),
            options);
        auth = std::make_shared<AuthService>(api);
    }
    void TearDown() override {
        if (mqtt)
            mqtt->disconnect();
        waitUntil([] { return false; }, 200ms);
        mqtt.reset();
        StorageService::setBoxForTesting(nullptr);
    }

    // As the sign-in form and the start of the main window do.
    void signIn() {
        const LoginModel login = runTask(
            auth->login(QStringLiteral("demo@korva.example"), QStringLiteral("korva-demo")), kCallLimit);
        ASSERT_TRUE(login.token);
        StorageService::saveToken(*login.token);
        ASSERT_TRUE(login.user && login.user->id);
        userId = *login.user->id;
        StorageService::saveUserInfo(*login.user);
        ASSERT_TRUE(runTask(auth->ensureImToken(), kCallLimit));
        imUserId =
            StorageService::readString(QString::fromLatin1(StorageService::kImUserId)).value_or(QString());
        ASSERT_FALSE(imUserId.isEmpty());
        const auto projects = runTask(ProjectService(api).getProjects(), kCallLimit);
        ASSERT_EQ(projects.size(), 2);
        projectId = projects.first().projectId().value_or(QString());
    }
    // The broker service against the back end's broker, with short waits.
    void connectBroker(QList<Seen>& seen) {
        MqttService::Timing timing;
        timing.connectWait = 5s;
        timing.pollInterval = 20ms;
        timing.reconnectDelay = 300ms;
        timing.closeGrace = 100ms;
        mqtt = std::make_unique<MqttService>(MqttService::Options{
            QString(baseUrl).replace(QStringLiteral("https://"), QStringLiteral("wss://")) +
                QStringLiteral("/mqws/ws"),
            caFile, timing});
        mqtt->onMessageAdded([&seen](const MqttPayload& p, const MqttTopicInfo&) {
            seen.append({"added", p.toObject()});
        });
        mqtt->onMessageUpdated([&seen](const MqttPayload& p, const MqttTopicInfo&) {
            seen.append({"updated", p.toObject()});
        });
        runTask(mqtt->connect({}, {}, {}), 10s);
        ASSERT_TRUE(waitUntil([&] { return mqtt->isConnected(); }, 10s));
        const QString all = MqttService::topicRoot(imUserId) + QStringLiteral("/#");
        // Only once the broker has taken the subscription does a line published now reach us.
        const auto taken = std::make_shared<bool>(false);
        mqtt->subscribe(all, [taken] { *taken = true; });
        ASSERT_TRUE(waitUntil([&] { return *taken; }, 5s));
        ASSERT_TRUE(mqtt->subscribedTopics().contains(all));
    }
    // Statuses of the server's copy of a text, in the order they came: the copy's, then updates,
    // which carry the whole message (an update without its text would blank the list row).
    static QList<int> statusesOf(const QList<Seen>& seen, const QString& text, const QString& sender,
                                 const QString& recipient) {
        QString id;
        QList<int> statuses;
        for (const Seen& s : seen) {
            if (s.kind == QLatin1String("added") && s.message.value(QStringLiteral("text")) == text &&
                s.message.value(QStringLiteral("sender")) == sender &&
                s.message.value(QStringLiteral("recipient")) == recipient) {
                id = s.message.value(QStringLiteral("message_id")).toString();
                statuses.append(s.message.value(QStringLiteral("status")).toInt(-1));
            } else if (!id.isEmpty() && s.kind == QLatin1String("updated") &&
                       s.message.value(QStringLiteral("message_id")) == id &&
                       s.message.value(QStringLiteral("text")) == text) {
                statuses.append(s.message.value(QStringLiteral("status")).toInt(-1));
            }
        }
        return statuses;
    }
    std::optional<QString> publish(const QString& recipient, const QString& text) {
        std::optional<QString> error = QStringLiteral("not called");
        mqtt->publishMessage([&](const std::optional<QString>& e) { error = e; }, recipient,
                             QStringLiteral("Dana Demo"), text, QStringLiteral("text"));
        return error;
    }

    // A call to the back end, both sides our code under the sanitizers (a list of thousands of
    // rows is read and parsed on both): scaled, so a loaded machine does not fail it.
    static constexpr std::chrono::milliseconds kCallLimit =
        std::chrono::seconds(10) * test::kSanitizerSlowdown;
    QList<ContactsModelPtr> conversations() {
        return runTask(ConversationService(api).getConversations(projectId, userId), kCallLimit);
    }

    static QTemporaryDir* dir;
    static LocalBackendProcess* process;
    static QString baseUrl;
    static QString caFile;

    std::shared_ptr<ApiProvider> api;
    std::shared_ptr<AuthService> auth;
    std::unique_ptr<MqttService> mqtt;
    QString userId;
    QString imUserId;
    QString projectId;
};

QTemporaryDir* LocalBackendRoad::dir = nullptr;
LocalBackendProcess* LocalBackendRoad::process = nullptr;
QString LocalBackendRoad::baseUrl;
QString LocalBackendRoad::caFile;

// Every listener of the back end and of its broker is on 127.0.0.1, and none answers on
// another address of this machine.
TEST_F(LocalBackendRoad, ListensOnLoopbackOnly) {
    QStringList pids{QString::number(process->pid())};
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(process->pid()));
    ASSERT_TRUE(children.open(QIODevice::ReadOnly));
    pids += QString::fromLatin1(children.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_GE(pids.size(), 2) << "the broker runs as a child";
    QProcess ss;
    ss.start(QStringLiteral("ss"), {QStringLiteral("-H"), QStringLiteral("-ltnp")});
    ASSERT_TRUE(ss.waitForFinished(10000));
    const QStringList lines = QString::fromLocal8Bit(ss.readAllStandardOutput()).split(QLatin1Char('\n'));
    QList<quint16> ports;
    for (const QString& line : lines) {
        bool ours = false;
        for (const QString& pid : pids)
            ours = ours || line.contains(QStringLiteral("pid=") + pid + QLatin1Char(','));
        if (!ours)
            continue;
        const QString local = line.simplified().split(QLatin1Char(' ')).value(3);
        EXPECT_TRUE(local.startsWith(QStringLiteral("127.0.0.1:"))) << local.toStdString();
        ports.append(quint16(local.section(QLatin1Char(':'), -1).toUInt()));
    }
    EXPECT_GE(ports.size(), 6) << "gateway, REST, feed, media, relay, broker";
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.isLoopback() || address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        for (const quint16 port : ports) {
            QTcpSocket probe;
            probe.connectToHost(address, port);
            EXPECT_FALSE(probe.waitForConnected(500)) << address.toString().toStdString() << ":" << port;
        }
    }
}

// Sign-in with the demo account, the lists of both projects across channels, categories and
// the archive, and history pages with every kind of message.
TEST_F(LocalBackendRoad, SignInListsAndHistory) {
    EXPECT_ANY_THROW(
        runTask(auth->login(QStringLiteral("demo@korva.example"), QStringLiteral("wrong-password"))));
    signIn();
    const auto rows = conversations();
    ASSERT_GE(rows.size(), 20);
    QSet<KorvaChannel> channels;
    for (const auto& row : rows)
        channels.insert(row->channel());
    EXPECT_EQ(channels, (QSet<KorvaChannel>{KorvaChannel::whatsapp, KorvaChannel::line, KorvaChannel::site}));
    for (qsizetype i = 1; i < rows.size(); ++i)
        EXPECT_GE(rows[i - 1]->timestamp.value_or(0), rows[i]->timestamp.value_or(0)) << "newest first";
    EXPECT_FALSE(runTask(ConversationService(api).getArchivedConversations(projectId, userId)).isEmpty());
    EXPECT_FALSE(runTask(ConversationService(api).getFavoriteConversations(projectId, userId)).isEmpty());

    // The same seed gives the same data: a second sign-in sees the same first rows.
    const auto again = conversations();
    ASSERT_EQ(again.size(), rows.size());
    EXPECT_EQ(again.first()->conversWith, rows.first()->conversWith);

    // Page through the longest history: a few hundred messages, every kind among them.
    QString longest;
    ChatService chat(api);
    QSet<QString> kinds;
    int total = 0;
    for (const auto& row : rows) {
        const auto page = runTask(chat.getMessages(*row->conversWith, std::nullopt, userId));
        if (page.size() < 40)
            continue;
        longest = *row->conversWith;
        std::optional<qint64> before;
        QList<MessageModelPtr> batch = page;
        while (!batch.isEmpty() && total < 2000) {
            for (const auto& m : batch) {
                kinds.insert(m->sender == QStringLiteral("system") ? QStringLiteral("system")
                                                                   : m->resolvedType());
                if (m->metadata && m->metadata->context)
                    kinds.insert(QStringLiteral("quote"));
            }
            total += int(batch.size());
            before = batch.last()->timestamp;
            batch = runTask(chat.getMessages(longest, before, userId));
        }
        if (total >= 200)
            break;
        total = 0;
    }
    EXPECT_GE(total, 200);
    for (const char* kind : {"text", "image", "video", "audio", "template", "system", "quote"})
        EXPECT_TRUE(kinds.contains(QLatin1String(kind))) << kind;
}

// A star set on a customer's conversation (a row of "My chats") stays: the favourites list
// has it from then on, as it has the support requests', until the star is taken off again.
TEST_F(LocalBackendRoad, AFavouriteCustomerConversationIsListedUnderFavourites) {
    signIn();
    ConversationService service(api);
    const auto favouriteIds = [&] {
        QStringList ids;
        for (const auto& row : runTask(service.getFavoriteConversations(projectId, userId))) {
            EXPECT_TRUE(row->favorited);
            ids.append(row->requestId().value_or(QString()));
        }
        return ids;
    };
    const QStringList before = favouriteIds();
    ASSERT_FALSE(before.isEmpty()) << "the seeded requests' favourites";
    const auto rows = conversations();
    ASSERT_FALSE(rows.isEmpty());
    const QString customer = rows.first()->requestId().value_or(QString());
    ASSERT_FALSE(customer.startsWith(QStringLiteral("support-group-")));
    ASSERT_FALSE(before.contains(customer));

    runTask(service.setConversationFavorite(customer, true, projectId, userId));
    const QStringList marked = favouriteIds();
    EXPECT_TRUE(marked.contains(customer));
    for (const QString& id : before)
        EXPECT_TRUE(marked.contains(id)) << id.toStdString();

    runTask(service.setConversationFavorite(customer, false, projectId, userId));
    EXPECT_EQ(favouriteIds(), before);
}

// The seeded history lies over the past weeks as a working agent's does: the list holds rows
// of each of its time formats (the last hours, yesterday, this week, older), its rows do not
// share one minute, and a long history runs over several days, newest first, with every
// seeded message inside the working day (the nights are quiet).
TEST_F(LocalBackendRoad, SeededHistorySpreadsOverThePastWeeks) {
    signIn();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    constexpr qint64 kDay = 86'400'000;
    const auto rows = conversations();
    ASSERT_GE(rows.size(), 20);
    QSet<QString> formats;
    QSet<QString> minutes;
    for (const auto& row : rows) {
        ASSERT_TRUE(row->timestamp);
        const qint64 days = (now - *row->timestamp) / kDay; // whole 24-hour periods, as the list counts
        formats.insert(days <= 0   ? QStringLiteral("time")
                       : days == 1 ? QStringLiteral("yesterday")
                       : days < 7  ? QStringLiteral("weekday")
                                   : QStringLiteral("month/day"));
        minutes.insert(
            QDateTime::fromMSecsSinceEpoch(*row->timestamp).toString(QStringLiteral("MM-dd HH:mm")));
    }
    EXPECT_EQ(formats, (QSet<QString>{QStringLiteral("time"), QStringLiteral("yesterday"),
                                      QStringLiteral("weekday"), QStringLiteral("month/day")}));
    // The simulated customer may have brought a few rows to the present since the start.
    EXPECT_GE(minutes.size(), rows.size() - 8);

    // Every history of the list, page by page.
    ChatService chat(api);
    int seeded = 0;
    QSet<QDate> longestDates;
    QStringList outside; // at night or ahead of now
    for (const auto& row : rows) {
        const QString id = *row->conversWith;
        QSet<QDate> dates;
        std::optional<qint64> before;
        qint64 previous = std::numeric_limits<qint64>::max();
        for (int page = 0; page < 20; ++page) {
            const auto batch = runTask(chat.getMessages(id, before, userId));
            if (batch.isEmpty())
                break;
            for (const auto& m : batch) {
                ASSERT_TRUE(m->timestamp);
                EXPECT_LT(*m->timestamp, previous)
                    << id.toStdString() << ": not newest first, or two at one moment";
                previous = *m->timestamp;
                // What the back end added since its start (the customer, the road's own texts)
                // is left out: only the seeded history is laid out.
                if (!m->messageId || !m->messageId->startsWith(id + QStringLiteral("-m")))
                    continue;
                ++seeded;
                const QDateTime at = QDateTime::fromMSecsSinceEpoch(*m->timestamp);
                dates.insert(at.date());
                if (at.time() < QTime(8, 0) || at.time() > QTime(22, 0) || *m->timestamp > now)
                    outside << at.toString(Qt::ISODate);
            }
            before = batch.last()->timestamp;
        }
        if (dates.size() > longestDates.size())
            longestDates = dates;
    }
    EXPECT_GE(seeded, 500);
    EXPECT_TRUE(outside.isEmpty()) << outside.size() << " outside the working day, first "
                                   << outside.value(0).toStdString();
    EXPECT_GE(longestDates.size(), 5) << "no history runs over several days";
}

// A text sent over the broker comes back as the server's copy, then as sent, delivered and
// read, in that order; the simulated customer writes too.
TEST_F(LocalBackendRoad, SendTextOverTheBrokerAndSeeItsStatuses) {
    signIn();
    const auto rows = conversations();
    ASSERT_FALSE(rows.isEmpty());
    const QString recipient = *rows.first()->conversWith;

    QList<Seen> seen;
    connectBroker(seen);
    const auto error = publish(recipient, QStringLiteral("Hello from the road test"));
    ASSERT_FALSE(error) << error->toStdString();
    QList<int> statuses;
    ASSERT_TRUE(waitUntil(
        [&] {
            statuses = statusesOf(seen, QStringLiteral("Hello from the road test"), imUserId, recipient);
            return statuses.size() >= 4;
        },
        10s))
        << "statuses "
        << QJsonDocument(QJsonArray::fromVariantList(QVariantList(statuses.begin(), statuses.end())))
               .toJson(QJsonDocument::Compact)
               .toStdString()
        << " of " << seen.size() << " events seen";
    EXPECT_EQ(statuses, (QList<int>{0, 1, 150, 250}));
    // History now has the copy, read (the customer may have answered since).
    const auto page = runTask(ChatService(api).getMessages(recipient, std::nullopt, userId));
    const auto copy = std::find_if(page.cbegin(), page.cend(), [](const MessageModelPtr& m) {
        return m->text == QStringLiteral("Hello from the road test");
    });
    ASSERT_NE(copy, page.cend());
    EXPECT_EQ((*copy)->status, 250);
    EXPECT_LT(copy - page.cbegin(), 4);

    // The back end's files (CA, broker, media, logs) hold neither token.
    const QByteArray login = StorageService::loginToken().value_or(QString()).toUtf8();
    const QByteArray im = StorageService::imToken().value_or(QString()).toUtf8();
    ASSERT_FALSE(login.isEmpty());
    ASSERT_FALSE(im.isEmpty());
    QDirIterator files(dir->path(), QDir::Files, QDirIterator::Subdirectories);
    int scanned = 0;
    while (files.hasNext()) {
        QFile f(files.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        const QByteArray bytes = f.readAll();
        EXPECT_FALSE(bytes.contains(login.mid(4))) << f.fileName().toStdString();
        EXPECT_FALSE(bytes.contains(im)) << f.fileName().toStdString();
        ++scanned;
    }
    EXPECT_GE(scanned, 5);

    // The simulated customer (every 1.5 s in this run) writes in a conversation.
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const Seen& s : seen)
                if (s.kind == QLatin1String("added") &&
                    s.message.value(QStringLiteral("sender")) != imUserId &&
                    !s.message.value(QStringLiteral("text")).toString().isEmpty())
                    return true;
            return false;
        },
        15s));
}

// The broker goes down while the agent sends: the send fails; once it is back the broker
// service reconnects and the resent text goes through with its statuses.
TEST_F(LocalBackendRoad, BrokerRestartAndResend) {
    signIn();
    const QString recipient = *conversations().first()->conversWith;
    QList<Seen> seen;
    connectBroker(seen);
    ASSERT_EQ(::kill(pid_t(process->pid()), SIGUSR1), 0);
    ASSERT_TRUE(waitUntil([&] { return !mqtt->isConnected(); }, 10s));
    EXPECT_TRUE(publish(recipient, QStringLiteral("Sent while down")).has_value());
    ASSERT_EQ(::kill(pid_t(process->pid()), SIGUSR2), 0);
    ASSERT_TRUE(waitUntil([&] { return mqtt->isConnected(); }, 15s));
    // As the conversation hub does on every connection.
    const QString all = MqttService::topicRoot(imUserId) + QStringLiteral("/#");
    mqtt->subscribe(all);
    ASSERT_TRUE(waitUntil([&] { return mqtt->subscribedTopics().contains(all); }, 5s));
    // Retry, as the agent does on the failed bubble, until the back end has its own connection
    // to the broker again (it reconnects within about two seconds).
    QList<int> statuses;
    for (int attempt = 0; attempt < 5 && statuses.size() < 4; ++attempt) {
        const auto error = publish(recipient, QStringLiteral("Sent while down"));
        ASSERT_FALSE(error) << error->toStdString();
        waitUntil(
            [&] {
                statuses = statusesOf(seen, QStringLiteral("Sent while down"), imUserId, recipient);
                return statuses.size() >= 4;
            },
            2s);
    }
    EXPECT_EQ(statuses, (QList<int>{0, 1, 150, 250}));
}

// While the broker is down the customer answers the conversation the agent last wrote in
// (SIGRTMIN, three times): no broker event carries the lines, yet they are in its history and
// its list row, as the real server keeps them, for the agent's client to fetch once back.
TEST_F(LocalBackendRoad, CustomerLinesWhileTheBrokerIsDownAreKept) {
    signIn();
    const QString recipient = *conversations().first()->conversWith;
    QList<Seen> seen;
    connectBroker(seen);
    ASSERT_FALSE(publish(recipient, QStringLiteral("Are you there?")));
    ASSERT_TRUE(waitUntil(
        [&] { return !statusesOf(seen, QStringLiteral("Are you there?"), imUserId, recipient).isEmpty(); },
        10s));
    ASSERT_EQ(::kill(pid_t(process->pid()), SIGUSR1), 0);
    ASSERT_TRUE(waitUntil([&] { return !mqtt->isConnected(); }, 10s));
    // The broker is gone by now. The simulated customer also writes on its own every 1.5 s,
    // and a line of theirs from before this moment came over the broker as it should.
    const qint64 downAt = QDateTime::currentMSecsSinceEpoch();
    std::this_thread::sleep_for(2ms); // the lines asked for below are stamped after it
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(::kill(pid_t(process->pid()), SIGRTMIN), 0);
    waitUntil([] { return false; }, 500ms);

    ChatService chat(api);
    const auto page = runTask(chat.getMessages(recipient, std::nullopt, userId));
    QStringList answers;
    for (const auto& m : page) {
        if (m->text == QLatin1String("Are you there?"))
            break;
        if (m->sender != imUserId && m->timestamp.value_or(0) > downAt)
            answers.append(m->messageId.value_or(QString()));
    }
    EXPECT_GE(answers.size(), 3) << "the customer's lines are not in the history";
    for (const Seen& s : seen)
        EXPECT_FALSE(answers.contains(s.message.value(QStringLiteral("message_id")).toString()))
            << "came over a stopped broker";
    QString rowText;
    for (const auto& row : conversations())
        if (row->conversWith == recipient)
            rowText = row->text.value_or(QString());
    ASSERT_FALSE(page.isEmpty());
    EXPECT_EQ(rowText, page.first()->text.value_or(QString()))
        << "the list row does not show the newest line";

    ASSERT_EQ(::kill(pid_t(process->pid()), SIGUSR2), 0);
    ASSERT_TRUE(waitUntil([&] { return mqtt->isConnected(); }, 15s));
    const auto after = runTask(chat.getMessages(recipient, std::nullopt, userId));
    QStringList kept;
    for (const auto& m : after)
        kept.append(m->messageId.value_or(QString()));
    for (const QString& id : answers)
        EXPECT_EQ(kept.count(id), 1) << id.toStdString();
}

// The data comes from the seed alone: another start with the same seed lists the same
// conversations with the same customers and messages; another seed gives others.
TEST_F(LocalBackendRoad, SameSeedSameData) {
    const auto fetch = [](const QString& base) {
        QNetworkAccessManager nam;
        const auto call = [&nam](const QString& method, const QString& url, const QString& auth,
                                 const QByteArray& body) {
            QNetworkRequest request{QUrl(url)};
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
            if (!auth.isEmpty())
                request.setRawHeader("Authorization", auth.toUtf8());
            QNetworkReply* reply = nam.sendCustomRequest(request, method.toLatin1(), body);
            waitUntil([&] { return reply->isFinished(); }, 5s);
            const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
            reply->deleteLater();
            return answer;
        };
        const QString login =
            call(QStringLiteral("POST"), base + QStringLiteral("/gateway-api/uaa-api/auth/login"), {},
                 R"({"email":"demo@korva.example","password":"korva-demo"})")
                .value(QStringLiteral("data"))
                .toObject()
                .value(QStringLiteral("token"))
                .toString();
        const QString im =
            call(QStringLiteral("POST"),
                 base + QStringLiteral("/gateway-api/api/dire21/native/auth/createCustomToken"), login, {})
                .value(QStringLiteral("token"))
                .toString();
        QStringList out;
        const QJsonArray rows =
            call(QStringLiteral("GET"),
                 base + QStringLiteral(
                            "/chatapi/api/didoduvu/u/conversations?projectId=64f1c0de00000000000000a1"),
                 im, {})
                .value(QStringLiteral("result"))
                .toArray();
        for (const QJsonValue& row : rows) {
            const QJsonObject o = row.toObject();
            out.append(o.value(QStringLiteral("conversWith")).toString() + QLatin1Char('|') +
                       o.value(QStringLiteral("recipient_fullname")).toString() + QLatin1Char('|') +
                       o.value(QStringLiteral("text")).toString());
        }
        return out;
    };
    QTemporaryDir firstDir, sameDir, otherDir;
    LocalBackendProcess first, same, other;
    ASSERT_TRUE(first.start(QStringLiteral(KORVA_LOCAL_BACKEND), firstDir.path(),
                            {QStringLiteral("--customer-every"), QStringLiteral("0")}));
    ASSERT_TRUE(same.start(QStringLiteral(KORVA_LOCAL_BACKEND), sameDir.path(),
                           {QStringLiteral("--customer-every"), QStringLiteral("0")}));
    ASSERT_TRUE(other.start(QStringLiteral(KORVA_LOCAL_BACKEND), otherDir.path(),
                            {QStringLiteral("--customer-every"), QStringLiteral("0"),
                             QStringLiteral("--seed"), QStringLiteral("7")}));
    first.trustInThisProcess();
    same.trustInThisProcess();
    other.trustInThisProcess();
    const QStringList mine = fetch(first.baseUrl());
    ASSERT_GE(mine.size(), 20);
    EXPECT_EQ(fetch(same.baseUrl()), mine);
    const QStringList others = fetch(other.baseUrl());
    ASSERT_EQ(others.size(), mine.size());
    EXPECT_NE(others, mine);
}

// A stale IM token does not get into the broker.
TEST_F(LocalBackendRoad, BrokerRefusesAnotherPassword) {
    signIn();
    StorageService::saveImToken(QStringLiteral("im-not-the-token"));
    MqttService::Timing timing;
    timing.connectWait = 3s;
    timing.pollInterval = 20ms;
    timing.pollCount = 10;
    timing.maxReconnectAttempts = 0;
    mqtt = std::make_unique<MqttService>(
        MqttService::Options{QString(baseUrl).replace(QStringLiteral("https://"), QStringLiteral("wss://")) +
                                 QStringLiteral("/mqws/ws"),
                             caFile, timing});
    try {
        runTask(mqtt->connect({}, {}, {}), 10s);
    } catch (...) {
    }
    waitUntil([] { return false; }, 1s);
    EXPECT_FALSE(mqtt->isConnected());
}

// Reply-window cases, the translation stand-in, AI hosting, contact edits and uploads.
// The translation stand-in, AI hosting, a contact edit, uploads (the reply-window cases are
// LocalBackendQuiet's: this back end's customer writes all the time).
TEST_F(LocalBackendRoad, ConversationTools) {
    signIn();
    ConversationService conversationService(api);

    const TranslateModel t =
        runTask(TranslateService(api, [](const QString&) { return QStringLiteral("en"); })
                    .translate(QStringLiteral("m1"), QStringLiteral("fr"), QStringLiteral("Hello"),
                               QStringLiteral("en")));
    ASSERT_TRUE(t.translatedText);
    EXPECT_EQ(*t.translatedText, QStringLiteral("[local stand-in → fr] Hello"));

    // AI hosting switched on for a conversation that had it off, and off again.
    AiHostService ai(api);
    const QStringList hosted = runTask(ai.getFullManagedList(projectId));
    EXPECT_FALSE(hosted.isEmpty());
    QString lead;
    for (const auto& row : conversations())
        if (row->leadId && !hosted.contains(*row->leadId))
            lead = *row->leadId;
    ASSERT_FALSE(lead.isEmpty());
    const QString requestId = QStringLiteral("support-group-") + projectId + QStringLiteral("-x");
    runTask(ai.setFullManaged(true, lead, projectId, requestId));
    EXPECT_TRUE(runTask(ai.getFullManagedList(projectId)).contains(lead));
    runTask(ai.setFullManaged(false, lead, projectId, requestId));
    EXPECT_FALSE(runTask(ai.getFullManagedList(projectId)).contains(lead));

    // A contact edit is kept.
    runTask(conversationService.updateContactByLead(
        {{QStringLiteral("name"), QStringLiteral("Renamed Customer")}}, lead, projectId));
    EXPECT_EQ(runTask(conversationService.getContactByLead(lead, projectId)).name,
              QStringLiteral("Renamed Customer"));

    // An uploaded picture is served back, byte for byte, from loopback.
    QImage image(32, 16, QImage::Format_RGB32);
    image.fill(QColor(0x12, 0x34, 0x56));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const UploadImageModel up =
        runTask(UploadService(api).uploadImage(png, QStringLiteral("pic.png"), userId));
    ASSERT_TRUE(up.url);
    EXPECT_TRUE(up.url->startsWith(QStringLiteral("http://127.0.0.1:")));
    QNetworkAccessManager nam;
    QNetworkReply* reply = nam.get(QNetworkRequest(QUrl(*up.url)));
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }, 5s));
    EXPECT_EQ(reply->readAll(), png);
    reply->deleteLater();

    // Posted as a message, the picture comes back as a picture: the server's copy (the same
    // one goes out on the broker) keeps the type it was sent with.
    OrderedJson metadata = OrderedJson::object();
    metadata.insert(QStringLiteral("src"), OrderedJson(*up.url));
    metadata.insert(QStringLiteral("type"), OrderedJson(QStringLiteral("image/png")));
    const QString recipient = *conversations().first()->conversWith;
    const MessageModelPtr sent =
        runTask(ChatService(api).sendMessage(projectId, recipient, QStringLiteral("image"), metadata));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->resolvedType(), QStringLiteral("image"));
    ASSERT_TRUE(sent->metadata && sent->metadata->src);
    EXPECT_EQ(*sent->metadata->src, *up.url);
}

// The request feed: the login token (without "JWT ") opens it, a subscription gets the
// waiting and served requests of the project; another token is turned away.
TEST_F(LocalBackendRoad, RequestFeed) {
    signIn();
    const QString token = StorageService::loginToken().value_or(QString()).mid(4);
    const auto open = [&](const QString& t, QWebSocket& socket) {
        QUrl url(QString(baseUrl).replace(QStringLiteral("https://"), QStringLiteral("wss://")) +
                 QStringLiteral("/ws/"));
        url.setQuery(QStringLiteral("token=") + t);
        socket.open(url);
        return waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5s);
    };
    QWebSocket socket;
    QStringList frames;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& f) { frames.append(f); });
    ASSERT_TRUE(open(token, socket));
    const QString topic = QStringLiteral("/") + projectId + QStringLiteral("/requests");
    socket.sendTextMessage(
        QStringLiteral(R"({"action":"subscribe","payload":{"topic":"%1","message":null,"method":null}})")
            .arg(topic));
    ASSERT_TRUE(waitUntil([&] { return !frames.isEmpty(); }, 5s));
    const QJsonObject payload =
        QJsonDocument::fromJson(frames.first().toUtf8()).object().value(QStringLiteral("payload")).toObject();
    EXPECT_EQ(payload.value(QStringLiteral("topic")).toString(), topic);
    QSet<int> statuses;
    QSet<qint64> updated;
    for (const QJsonValue& r : payload.value(QStringLiteral("message")).toArray()) {
        statuses.insert(r.toObject().value(QStringLiteral("status")).toInt());
        // Dated by their newest message, so their rows show a time.
        const QDateTime at = QDateTime::fromString(r.toObject().value(QStringLiteral("updatedAt")).toString(),
                                                   Qt::ISODateWithMs);
        ASSERT_TRUE(at.isValid()) << "a request without its time";
        EXPECT_LE(at.toMSecsSinceEpoch(), QDateTime::currentMSecsSinceEpoch());
        updated.insert(at.toMSecsSinceEpoch());
    }
    EXPECT_EQ(statuses, (QSet<int>{100, 200}));
    EXPECT_GE(updated.size(), 3) << "the requests share one time";

    QWebSocket stranger;
    bool closedByServer = false;
    QObject::connect(&stranger, &QWebSocket::disconnected, [&] { closedByServer = true; });
    ASSERT_TRUE(open(QStringLiteral("not-the-token"), stranger));
    stranger.sendTextMessage(
        QStringLiteral(R"({"action":"subscribe","payload":{"topic":"%1","message":null,"method":null}})")
            .arg(topic));
    EXPECT_TRUE(waitUntil([&] { return closedByServer; }, 5s));
}

// The back end asked for a size: the first project's list holds that many conversations less
// the archived ninth, the archive that ninth, and every history that many messages.
class LocalBackendSized : public LocalBackendRoad {
protected:
    static void SetUpTestSuite() {
        startBackend({QStringLiteral("--customer-every"), QStringLiteral("0"),
                      QStringLiteral("--conversations"), QStringLiteral("2000"), QStringLiteral("--messages"),
                      QStringLiteral("7")});
    }
};

TEST_F(LocalBackendSized, ListsAndHistoriesOfTheSizeAsked) {
    signIn();
    const auto rows = conversations();
    EXPECT_EQ(rows.size(), 2000 - 222);
    const auto archived =
        runTask(ConversationService(api).getArchivedConversations(projectId, userId), kCallLimit);
    EXPECT_EQ(archived.size(), 222);
    ChatService chat(api);
    for (const qsizetype i : {qsizetype(0), rows.size() / 2, rows.size() - 1}) {
        ASSERT_LT(i, rows.size());
        const auto page = runTask(chat.getMessages(*rows[i]->conversWith, std::nullopt, userId), kCallLimit);
        EXPECT_EQ(page.size(), 7) << "row " << i;
    }
}

// A customer kept to a fixed set: every line goes to one of the first project's first N active
// conversations, all of them in turn, and no new conversation opens.
class LocalBackendAcross : public LocalBackendRoad {
protected:
    static void SetUpTestSuite() {
        startBackend({QStringLiteral("--customer-every"), QStringLiteral("20"),
                      QStringLiteral("--conversations"), QStringLiteral("40"),
                      QStringLiteral("--customer-across"), QStringLiteral("4")});
    }
};

TEST_F(LocalBackendAcross, TheCustomerWritesOnlyInTheSetAsked) {
    signIn();
    QSet<QString> active;
    for (const ContactsModelPtr& row : conversations())
        active.insert(row->conversWith.value_or(QString()));
    ASSERT_EQ(active.size(), 40 - 4);
    QList<Seen> seen;
    connectBroker(seen);
    ASSERT_TRUE(waitUntil([&] { return seen.size() >= 60; }, 10s));
    QSet<QString> written;
    for (const Seen& s : seen)
        if (s.kind == QLatin1String("added"))
            written.insert(s.message.value(QStringLiteral("conversWith")).toString());
    EXPECT_EQ(written.size(), 4) << QStringList(written.begin(), written.end()).join(' ').toStdString();
    for (const QString& id : written)
        EXPECT_TRUE(active.contains(id)) << id.toStdString();
    EXPECT_EQ(conversations().size(), active.size()) << "no new conversation";
}

// A back end whose customers write only when told to (its log in a file of its own).
class LocalBackendQuiet : public LocalBackendRoad {
protected:
    static void SetUpTestSuite() {
        logDir = new QTemporaryDir();
        startBackend({QStringLiteral("--customer-every"), QStringLiteral("0"),
                      QStringLiteral("--status-step"), QStringLiteral("100")},
                     logDir->path() + QStringLiteral("/backend.log"));
    }
    static void TearDownTestSuite() {
        LocalBackendRoad::TearDownTestSuite();
        delete logDir;
        logDir = nullptr;
    }
    static QString log() {
        QFile f(logDir->path() + QStringLiteral("/backend.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The reply window of a WhatsApp conversation, as the chat pane checks it.
    MessageWindowCheckResult window(const ContactsModel& row) {
        ConversationService service(api);
        const ConversationChannelInfo info = runTask(service.getChannelInfo(*row.conversWith));
        EXPECT_TRUE(info.wabaPhone);
        const QString phone = runTask(service.getContactPhoneByLead(*row.leadId, projectId));
        return runTask(service.checkMessageWindowSingle(phone, info.wabaPhone.value_or(QString())));
    }
    // The broker's process: the back end's child named mosquitto.
    static pid_t brokerPid() {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(process->pid());
        for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile children(tasks + QLatin1Char('/') + task + QStringLiteral("/children"));
            if (!children.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& pid : children.readAll().split(' ')) {
                QFile comm(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(pid.trimmed())));
                if (!pid.trimmed().isEmpty() && comm.open(QIODevice::ReadOnly) &&
                    comm.readAll().trimmed() == "mosquitto")
                    return pid_t(pid.trimmed().toInt());
            }
        }
        return 0;
    }
    static QTemporaryDir* logDir;
};

QTemporaryDir* LocalBackendQuiet::logDir = nullptr;

// The seeded reply-window cases (one run out, one closed, the others open), and the window
// follows the customer's newest message: once the customer of the run-out conversation writes
// again it is open.
TEST_F(LocalBackendQuiet, TheReplyWindowFollowsTheCustomersNewestMessage) {
    signIn();
    int normal = 0, closed = 0;
    ContactsModelPtr expired;
    for (const auto& row : conversations()) {
        if (row->channel() != KorvaChannel::whatsapp || !row->leadId)
            continue;
        const MessageWindowCheckResult r = window(*row);
        if (r.timedOut) {
            EXPECT_FALSE(expired) << "a second run-out window";
            expired = row;
        } else {
            (r.conversationClosed ? closed : normal) += 1;
        }
    }
    ASSERT_TRUE(expired) << "no run-out window";
    EXPECT_EQ(closed, 1);
    EXPECT_GE(normal, 3);

    // The agent writes there (a template, on the web); its customer answers (SIGRTMIN).
    QList<Seen> seen;
    connectBroker(seen);
    ASSERT_FALSE(publish(*expired->conversWith, QStringLiteral("Our offer, as a template")));
    ASSERT_TRUE(waitUntil(
        [&] {
            return !statusesOf(seen, QStringLiteral("Our offer, as a template"), imUserId,
                               *expired->conversWith)
                        .isEmpty();
        },
        10s));
    EXPECT_TRUE(window(*expired).timedOut) << "the agent's own text opened the window";
    ASSERT_EQ(::kill(pid_t(process->pid()), SIGRTMIN), 0);
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const Seen& s : seen)
                if (s.kind == QLatin1String("added") &&
                    s.message.value(QStringLiteral("sender")) == *expired->conversWith)
                    return true;
            return false;
        },
        10s))
        << "the customer did not write";
    const MessageWindowCheckResult after = window(*expired);
    EXPECT_FALSE(after.timedOut) << "the window stayed run out after the customer wrote";
    EXPECT_FALSE(after.conversationClosed);
}

// A customer nobody knew writes (SIGRTMIN+1 on WhatsApp, SIGRTMIN+2 on LINE): the conversation
// comes over the broker, and the back end knows it everywhere the agent's client asks: the
// list with its lead, the request detail, the channel, the contact, the reply window, AI hosting.
TEST_F(LocalBackendQuiet, ANewCustomerIsKnownToEveryQuery) {
    signIn();
    QList<Seen> seen;
    connectBroker(seen);
    ConversationService service(api);
    AiHostService ai(api);
    for (const auto& [signal, channel] :
         {std::pair{SIGRTMIN + 1, KorvaChannel::whatsapp}, std::pair{SIGRTMIN + 2, KorvaChannel::line}}) {
        SCOPED_TRACE(int(channel));
        QSet<QString> known;
        for (const auto& row : conversations())
            known.insert(row->conversWith.value_or(QString()));
        const qsizetype from = seen.size();
        ASSERT_EQ(::kill(pid_t(process->pid()), signal), 0);
        QString id;
        ASSERT_TRUE(waitUntil(
            [&] {
                for (qsizetype i = from; i < seen.size(); ++i) {
                    const QJsonObject& m = seen.at(i).message;
                    const QString c = m.value(QStringLiteral("conversWith")).toString();
                    if (seen.at(i).kind == QLatin1String("added") && !known.contains(c) &&
                        m.value(QStringLiteral("sender")) == c)
                        id = c;
                }
                return !id.isEmpty();
            },
            10s))
            << "no new customer's line on the broker: " << seen.size() - from << " events; "
            << log().toStdString();

        ContactsModelPtr listed;
        for (const auto& row : conversations())
            if (row->conversWith == id)
                listed = row;
        ASSERT_TRUE(listed) << "the new conversation is not in the list";
        ASSERT_TRUE(listed->leadId);
        EXPECT_EQ(listed->channel(), channel);

        const ContactsModelPtr detail = runTask(service.getConversationDetail(projectId, id));
        ASSERT_TRUE(detail);
        EXPECT_EQ(detail->leadId, listed->leadId);
        EXPECT_EQ(detail->recipientFullname, listed->recipientFullname);
        EXPECT_EQ(detail->contactPhone, listed->contactPhone);
        EXPECT_EQ(detail->channel(), channel);
        EXPECT_TRUE(detail->participants.contains(imUserId)) << "read-only for the agent";
        EXPECT_EQ(detail->requestStatus, 200) << "a conversation is a served request";

        EXPECT_EQ(resolveChannel(runTask(service.getChannelInfo(id)).channel), channel);
        EXPECT_EQ(runTask(service.getContactByLead(*listed->leadId, projectId)).phone,
                  listed->contactPhone.value_or(QString()));
        if (channel == KorvaChannel::whatsapp) {
            const MessageWindowCheckResult r = window(*listed);
            EXPECT_FALSE(r.timedOut);
            EXPECT_FALSE(r.conversationClosed);
        }
        const bool hosted = runTask(ai.getFullManagedList(projectId)).contains(*listed->leadId);
        runTask(ai.setFullManaged(!hosted, *listed->leadId, projectId, id));
        EXPECT_EQ(runTask(ai.getFullManagedList(projectId)).contains(*listed->leadId), !hosted);
    }
    // Not of the other project.
    EXPECT_THROW(runTask(service.getConversationDetail(QStringLiteral("64f1c0de00000000000000b2"),
                                                       QStringLiteral("wab-new-1"))),
                 std::exception);
    EXPECT_TRUE(log().contains(QStringLiteral("a new WhatsApp customer wrote"))) << log().toStdString();
}

// The broker killed (as a crash would end it) comes back by itself on its port, the log says
// so, and the agent's client reconnects and sends again; stopped on purpose (SIGUSR1) it stays
// down until SIGUSR2.
TEST_F(LocalBackendQuiet, ABrokerThatDiesIsStartedAgain) {
    signIn();
    const QString recipient = *conversations().first()->conversWith;
    QList<Seen> seen;
    connectBroker(seen);
    const QString all = MqttService::topicRoot(imUserId) + QStringLiteral("/#");
    const auto sendsAgain = [&](const QString& text) {
        mqtt->subscribe(all);
        if (!waitUntil([&] { return mqtt->subscribedTopics().contains(all); }, 5s))
            return false;
        // The back end's own client reconnects a moment after the broker is back.
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (publish(recipient, text))
                return false;
            if (waitUntil([&] { return statusesOf(seen, text, imUserId, recipient).size() >= 4; }, 2s))
                return true;
        }
        return false;
    };
    for (const int signal : {SIGKILL, SIGSEGV}) {
        SCOPED_TRACE(signal);
        const pid_t broker = brokerPid();
        ASSERT_GT(broker, 0) << "no broker process";
        ASSERT_EQ(::kill(broker, signal), 0);
        ASSERT_TRUE(waitUntil([&] { return !mqtt->isConnected(); }, 10s));
        ASSERT_TRUE(waitUntil([&] { return mqtt->isConnected(); }, 20s)) << "the broker did not come back";
        EXPECT_NE(brokerPid(), broker);
        EXPECT_TRUE(sendsAgain(QStringLiteral("After the broker died %1").arg(signal)));
    }
    const QString said = log();
    EXPECT_EQ(said.count(QStringLiteral("the broker ended")), 2) << said.toStdString();
    EXPECT_EQ(said.count(QStringLiteral("the broker is back on 127.0.0.1:")), 2) << said.toStdString();

    ASSERT_EQ(::kill(pid_t(process->pid()), SIGUSR1), 0);
    ASSERT_TRUE(waitUntil([&] { return !mqtt->isConnected(); }, 10s));
    waitUntil([] { return false; }, 3s);
    EXPECT_FALSE(mqtt->isConnected()) << "a broker stopped on purpose came back by itself";
    EXPECT_EQ(brokerPid(), 0);
    ASSERT_EQ(::kill(pid_t(process->pid()), SIGUSR2), 0);
    ASSERT_TRUE(waitUntil([&] { return mqtt->isConnected(); }, 15s));
    EXPECT_TRUE(sendsAgain(QStringLiteral("After SIGUSR2")));

    // SIGUSR2 to a broker that is up changes nothing: the same broker, the back end's own
    // connection kept (a new one could drop what the back end sends while it connects), and a
    // customer line written right after it comes over the broker.
    const auto backendDrops = [] {
        QFile f(dir->path() + QStringLiteral("/broker/mosquitto.log"));
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count("Client korva-local-backend disconnected"))
                                           : -1;
    };
    const pid_t running = brokerPid();
    const int dropsBefore = backendDrops();
    ASSERT_GE(dropsBefore, 0) << "no broker log";
    const auto customerLines = [&] {
        int n = 0;
        for (const Seen& s : seen)
            n += s.kind == QLatin1String("added") && s.message.value(QStringLiteral("sender")) != imUserId;
        return n;
    };
    const int linesBefore = customerLines();
    ASSERT_EQ(::kill(pid_t(process->pid()), SIGUSR2), 0);
    ASSERT_EQ(::kill(pid_t(process->pid()), SIGRTMIN), 0);
    EXPECT_TRUE(waitUntil([&] { return customerLines() > linesBefore; }, 10s))
        << "the line written after SIGUSR2 to a running broker never came";
    waitUntil([] { return false; }, 1s);
    EXPECT_EQ(brokerPid(), running);
    EXPECT_EQ(backendDrops(), dropsBefore) << "the back end dropped its broker connection";
    EXPECT_TRUE(log().contains(QStringLiteral("the broker is stopped (SIGUSR1)")));
    EXPECT_TRUE(log().contains(QStringLiteral("the broker is started (SIGUSR2)")));
    EXPECT_EQ(log().count(QStringLiteral("the broker ended")), 2) << "a stop on purpose taken for a death";
}

// A size that is not a count is refused at once, never taken as the demo's or as none.
TEST(LocalBackendOptions, RefusesASizeThatIsNoCount) {
    for (const QStringList& size :
         {QStringList{QStringLiteral("--conversations"), QStringLiteral("lots")},
          QStringList{QStringLiteral("--conversations"), QStringLiteral("-5")},
          QStringList{QStringLiteral("--messages"), QStringLiteral("2.5")},
          QStringList{QStringLiteral("--customer-across"), QStringLiteral("all")}}) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QProcess backend;
        backend.start(QStringLiteral(KORVA_LOCAL_BACKEND),
                      QStringList{QStringLiteral("--dir"), dir.path()} + size);
        ASSERT_TRUE(backend.waitForFinished(10000)) << size.join(' ').toStdString();
        EXPECT_EQ(backend.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(backend.exitCode(), 2) << size.join(' ').toStdString();
        EXPECT_TRUE(backend.readAllStandardOutput().isEmpty()) << "said ready";
    }
}

} // namespace
} // namespace korva
