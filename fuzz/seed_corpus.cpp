// Writes the fuzz targets' seed corpora from the fixtures the tests and the local back end
// use: the fake back end's default answers, the demo data (conversation rows, requests,
// histories), the stores written by their own classes, the tests' audio files and the two
// accounts' passwords typed key by key. Run by scripts/fuzz: seed_corpus <folder> <tests' audio data folder>.
#include "envelope_layout.h"

#include "kit/fake_backend.h"
#include "live/message_cache_merge.h"
#include "live/mqtt_topic_info.h"
#include "models/contacts_model.h"
#include "models/message_model.h"
#include "models/project_info_model.h"
#include "models/user_info_model.h"
#include "seed_data.h"
#include "storage/followup_file.h"
#include "storage/key_value_store.h"
#include "storage/storage_service.h"
#include "utils/json_decode_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>

using namespace korva;

namespace {

// One target's seed folder. Seeds are numbered in the order they are added, and a write that fails
// ends the whole program with exit code 1, so a run that reports success has no seed it failed to
// write.
class Corpus {
public:
    Corpus(const QString& root, const char* target)
        : _dir(QDir(root).filePath(QString::fromLatin1(target))) {
        // The result is not looked at here: if the folder could not be made, the first add fails
        // to open its file and ends the run.
        QDir().mkpath(_dir);
    }
    void add(const QByteArray& bytes) {
        // Width 4, base 10, padded with zeros: the third seed is seed-0002. A rerun writes over
        // the files of the same numbers, but higher numbers left by a longer run stay in the
        // folder.
        QFile file(QDir(_dir).filePath(QStringLiteral("seed-%1").arg(_count++, 4, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            std::exit(1);
        }
    }
    int count() const { return _count; }

private:
    QString _dir;
    int _count = 0;
};

// Only arrays and objects keep their value: anything else goes through toObject() and comes out as
// {}. The writer escapes control characters inside strings, so the text holds no raw NUL and can
// be joined to other parts with one.
QByteArray compact(const QJsonValue& value) {
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

QJsonArray firstItems(const QJsonArray& items, qsizetype count) {
    QJsonArray out;
    for (qsizetype i = 0; i < items.size() && i < count; ++i)
        out.append(items.at(i));
    return out;
}

// The list sits under "result" as an array, so the model target does not step into it as an inner
// object but reads it from the whole answer with the listFromResult readers.
QJsonObject listAnswer(const QJsonArray& items) {
    return QJsonObject{{QStringLiteral("code"), 200}, {QStringLiteral("result"), items}};
}

// Every default answer of the fake back end, asked with the account's tokens (and once
// without, for the refusals), with the ids of its account in the path.
QList<test::FakeReply> fakeBackendAnswers() {
    test::FakeBackend backend;
    QList<test::FakeReply> replies;
    for (const test::FakeEndpoint& endpoint : test::FakeBackend::defaultEndpoints()) {
        // Each endpoint gives exactly three replies in this order: login token, IM token, no
        // token. main relies on that when it tells the replies apart by their index modulo 3.
        for (const QString& token : {backend.account.loginToken, backend.account.imToken, QString()}) {
            test::FakeRequest request;
            request.method = endpoint.method;
            QStringList segments = endpoint.pattern.split(QLatin1Char('/'));
            for (QString& segment : segments) {
                if (!segment.startsWith(QLatin1Char('{')))
                    continue;
                // Cuts off both braces: "{projectId}" has 11 characters, so mid(1, 9) gives
                // "projectId".
                const QString name = segment.mid(1, segment.size() - 2);
                // Only the project's id is taken from the account; every other placeholder gets
                // the same fixed id, whatever it is called.
                const QString value = name == QLatin1String("projectId")
                                          ? backend.account.projectId
                                          : QStringLiteral("5f0c0ffee0000000000000c3");
                request.params.insert(name, value);
                // segment is a reference into the list, so the join below builds the path from the
                // same values that went into params.
                segment = value;
            }
            request.path = segments.join(QLatin1Char('/'));
            if (!token.isEmpty())
                request.headers.append({QByteArrayLiteral("Authorization"), token.toUtf8()});
            // Goes with each request whatever its method, so the table of endpoints needs no
            // special case for the one that checks a password.
            request.body = compact(QJsonObject{{QStringLiteral("email"), backend.account.email},
                                               {QStringLiteral("password"), backend.account.password}});
            replies.append(endpoint.handler(request, backend));
        }
    }
    return replies;
}

// Puts three bytes before the reply's body: the index of its status in the shared table, the
// content type's index with the chat flag in the lowest bit, and the failure's index. A status or
// content type that is not in its table is written as index 0.
QByteArray envelopeSeed(const test::FakeReply& reply, bool chatPath, int failure) {
    qsizetype status = 0;
    for (qsizetype i = 0; i < qsizetype(fuzz::kEnvelopeStatuses.size()); ++i)
        if (fuzz::kEnvelopeStatuses[std::size_t(i)] == reply.status)
            status = i;
    qsizetype type = 0;
    for (qsizetype i = 0; i < qsizetype(fuzz::kEnvelopeContentTypes.size()); ++i)
        if (reply.contentType == fuzz::kEnvelopeContentTypes[std::size_t(i)])
            type = i;
    QByteArray seed;
    seed.append(char(status));
    // The shift binds tighter than the or: content type 2 on a chat path gives 2 << 1 | 1 = 5.
    seed.append(char(type << 1 | (chatPath ? 1 : 0)));
    seed.append(char(failure));
    return seed + reply.body;
}

// A key event of the password target: the Qt key, no modifiers but Shift, no scan code (as a
// synthesized event), and the text.
QByteArray keyEvent(QChar c) {
    // Qt's codes for the Latin letter keys are those of the capitals, so "a" and "A" both give
    // 0x41 and differ only in Shift and in the text.
    int qtKey = c.toUpper().unicode();
    const bool shift = c.isUpper();
    // The layout must match what the password target reads. Byte 0 stays 0, which makes it a key
    // press (low bits 7 would mean pasted text) outside the function key range; bytes 4 and 5, the
    // scan code, stay 0 too. The key and the text are written low byte first: "A" becomes 00 41 00
    // 01 00 00 41 00, and "a" becomes 00 41 00 00 00 00 61 00.
    QByteArray event(8, '\0');
    event[1] = char(qtKey & 0xff);
    event[2] = char(qtKey >> 8);
    event[3] = char(shift ? 1 : 0);
    event[6] = char(c.unicode() & 0xff);
    event[7] = char(c.unicode() >> 8);
    return event;
}

// A file that cannot be opened ends the run with exit code 1, so callers need not tell a missing
// file from an empty one.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(1);
    }
    return file.readAll();
}

} // namespace

// Returns 2 for wrong arguments and 1 when a seed cannot be made. The sections share data: rows
// and history, gathered for the model seeds, are used again for the stores and the message cache,
// so those sections must come later.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: seed_corpus <folder> <audio data folder>\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString audio = QString::fromLocal8Bit(argv[2]);
    local::SeedData seed(1, 1'700'000'000'000, QStringLiteral("http://127.0.0.1:1"));
    const QList<test::FakeReply> answers = fakeBackendAnswers();
    // The fake back end's default account, not the demo data's seed.account; its password is the
    // second one typed at the end.
    const test::FakeBackend::Account account;

    // REST answers and the demo data's rows and messages, alone and as list answers.
    Corpus models(root, "model_readers");
    Corpus envelope(root, "api_envelope");
    for (qsizetype i = 0; i < answers.size(); ++i) {
        models.add(answers.at(i).body);
        // i % 3 == 1 picks the replies asked with the IM token, the second of each endpoint's
        // three, and marks them as chat paths. The failure index simply cycles through its table.
        envelope.add(envelopeSeed(answers.at(i), i % 3 == 1, int(i % fuzz::kEnvelopeFailures.size())));
    }
    QJsonArray rows;
    QJsonArray requestRows;
    // A list answer of a few rows: the targets take inputs of some kilobytes.
    for (const local::SeedConversation& c : seed.conversations) {
        const QJsonObject row = seed.row(c);
        // Only the list answer is capped; each row still becomes a seed of its own below. The same
        // eight rows later fill the cached conversation list.
        if (rows.size() < 8)
            rows.append(row);
        models.add(compact(row));
    }
    for (const local::SeedRequest& r : seed.requests) {
        requestRows.append(seed.requestRow(r));
        models.add(compact(seed.requestRow(r)));
    }
    models.add(compact(listAnswer(rows)));
    // first() needs at least one seeded conversation. The reference is read again for the message
    // cache seeds, so it must stay valid through the calls of seed.history for other ids in
    // between.
    const QJsonArray& history = seed.history(seed.conversations.first().id);
    models.add(compact(listAnswer(firstItems(history, 8))));
    for (qsizetype i = 0; i < history.size() && i < 40; ++i)
        models.add(compact(history.at(i)));

    // Broker publications: topic, NUL, payload, as the local back end publishes them.
    Corpus mqtt(root, "mqtt_topic");
    const QString userTopic = mqttUserTopicRoot(seed.account.imUserId);
    for (qsizetype i = 0; i < seed.conversations.size() && i < 12; ++i) {
        const local::SeedConversation& c = seed.conversations.at(i);
        const QJsonArray& h = seed.history(c.id);
        // A conversation without messages gives no message publications, but its row is still
        // published below.
        if (!h.isEmpty()) {
            // The separator has to be the character '\0': as a string literal it would count as
            // empty, and topic and payload would run together.
            mqtt.add(
                (userTopic + QStringLiteral("/messages/") + c.id + QStringLiteral("/clientadded")).toUtf8() +
                '\0' + compact(h.first()));
            mqtt.add((userTopic + QStringLiteral("/messages/") + c.id + QStringLiteral("/clientupdated"))
                         .toUtf8() +
                     '\0' + compact(h.first()));
        }
        mqtt.add((userTopic + QStringLiteral("/conversations/") + c.id + QStringLiteral("/clientupdated"))
                     .toUtf8() +
                 '\0' + compact(seed.row(c)));
    }
    // Written by hand because compact() would turn a bare true into {}. It covers a payload that
    // is valid JSON but no object, which the target decodes but reads into no model.
    mqtt.add((userTopic + QStringLiteral("/typings/") + seed.conversations.first().id + QStringLiteral("/x"))
                 .toUtf8() +
             '\0' + QByteArray("true"));

    // Request-feed frames, NUL-separated: the snapshots of the request list and of one
    // request's history, then a change, on the topics the feed target subscribes to.
    Corpus feed(root, "feed_frame");
    const local::SeedRequest& request = seed.requests.first();
    // Both topics carry the first request's project, so the snapshot below may hold only requests
    // of that project.
    const QString requestsTopic = QStringLiteral("/%1/requests").arg(request.projectId);
    const QString messagesTopic =
        QStringLiteral("/%1/requests/%2/messages").arg(request.projectId, request.id);
    // The message is nested inside an object, so an array, an object or null is kept as it is,
    // which compact() would not do for a bare null.
    const auto publish = [](const QString& topic, const char* method, const QJsonValue& message) {
        return compact(QJsonObject{
            {QStringLiteral("action"), QStringLiteral("publish")},
            {QStringLiteral("payload"), QJsonObject{{QStringLiteral("topic"), topic},
                                                    {QStringLiteral("method"), QString::fromLatin1(method)},
                                                    {QStringLiteral("message"), message}}}});
    };
    QJsonArray ownRequests;
    for (const local::SeedRequest& r : seed.requests)
        if (r.projectId == request.projectId)
            ownRequests.append(seed.requestRow(r));
    feed.add(publish(requestsTopic, "CREATE", ownRequests));
    feed.add(publish(requestsTopic, "CREATE", ownRequests) + '\0' +
             publish(requestsTopic, "UPDATE", ownRequests.isEmpty() ? QJsonValue() : ownRequests.first()));
    const QJsonArray& requestHistory = seed.history(request.id);
    feed.add(publish(messagesTopic, "CREATE", requestHistory));
    if (!requestHistory.isEmpty())
        feed.add(publish(messagesTopic, "CREATE", requestHistory) + '\0' +
                 publish(messagesTopic, "UPDATE", requestHistory.first()));

    // Stored message payloads, as the cache stores them.
    Corpus cache(root, "message_cache_payload");
    // The first byte sets the merge's cut: 8 gives 1 + 8 % 16 = 9, fewer than the up to twelve
    // messages stored here, so a full run makes the merge drop rows. The single payloads below use
    // 4, a cut of 5, which one row never reaches.
    QByteArray stored(1, char(8));
    for (qsizetype i = 0; i < history.size() && i < 12; ++i) {
        try {
            const MessageModelPtr m = MessageModel::fromJson(history.at(i).toObject());
            // No NUL before the first payload, since the target would take the empty part in front
            // of it as a payload that does not decode.
            if (i > 0)
                stored.append('\0');
            stored.append(CachedColumns::of(*m).payload);
            cache.add(QByteArray(1, char(4)) + CachedColumns::of(*m).payload);
        } catch (const JsonDecodeError& e) {
            // Ends the run instead of skipping the message, so broken fixtures do not quietly
            // leave a thinner corpus.
            std::fprintf(stderr, "a seeded message does not read: %s\n", e.what());
            return 1;
        }
    }
    cache.add(stored);

    // The key-value store and the follow-up file, written by their own classes.
    {
        QTemporaryDir folder;
        Corpus kv(root, "key_value_store");
        {
            // StorageService's static calls write to whichever box is set, so it must be set
            // before the first save.
            auto box = std::make_shared<KeyValueStore>(folder.path());
            StorageService::setBoxForTesting(box);
            StorageService::saveUserInfo(
                UserInfoModel::fromJson(QJsonObject{{QStringLiteral("id"), seed.account.userId},
                                                    {QStringLiteral("email"), seed.account.email},
                                                    {QStringLiteral("firstname"), seed.account.firstName},
                                                    {QStringLiteral("lastname"), seed.account.lastName}}));
            ProjectInfoModel project = ProjectInfoModel::fromJson(
                QJsonObject{{QStringLiteral("id_project"),
                             QJsonObject{{QStringLiteral("id"), seed.projects.first().id},
                                         {QStringLiteral("name"), seed.projects.first().name}}}});
            StorageService::saveSelectedProject(project);
            StorageService::saveCachedProjects({project});
            StorageService::saveLocale(QStringLiteral("es"), QStringLiteral("ES"));
            StorageService::saveAutoTranslate(true);
            StorageService::saveTranslateTarget(QStringLiteral("en"));
            // Unread counts, selected project and cached conversations all use the same project
            // id, and the conversations the stored user's id, because the target looks them up by
            // the project and user it has just read back.
            StorageService::saveUnreadMap(seed.projects.first().id, {{seed.conversations.first().id, 3}});
            QList<ContactsModelPtr> list;
            for (const QJsonValue& row : rows)
                list.append(ContactsModel::fromJson(row.toObject()));
            StorageService::saveCachedConversations(seed.projects.first().id, seed.account.userId, list);
            // The seeds are read from the files, so what was saved must reach the disk first.
            if (!box->flush())
                return 1;
            // Lets go of the service's hold on the box; the local pointer keeps it alive for the
            // two paths below.
            StorageService::setBoxForTesting(nullptr);
            const QByteArray main = readFile(box->filePath());
            kv.add(main);
            // The target splits at the NUL into main file and backup, in that order. readFile ends
            // the run if there is no backup.
            kv.add(main + '\0' + readFile(box->backupPath()));
            kv.add(QByteArray("{") + '\0' + main); // a damaged main file beside a whole backup
        }

        Corpus followup(root, "followup_file");
        const QString path = folder.filePath(QString::fromLatin1(FollowupFile::kFileName));
        // Each round adds to the same file and then copies it, so the seeds grow: two members in
        // the first, four in the second, and so on while the scopes differ.
        for (qsizetype i = 0; i < seed.conversations.size() && i < 4; ++i) {
            const local::SeedConversation& c = seed.conversations.at(i);
            const QString scope = c.projectId + QLatin1Char('_') + c.leadId;
            FollowupFile::setMember(
                path, QStringLiteral("todo_") + scope,
                OrderedJson(QStringList{QStringLiteral("call back"), QStringLiteral("send quote")}));
            FollowupFile::setMember(path, QStringLiteral("stage_") + scope, OrderedJson(qint64(i)));
            followup.add(readFile(path));
        }
    }

    // The tests' audio files: whole, the M4A's head and the Ogg's tail.
    Corpus audioCorpus(root, "audio_container");
    const QByteArray m4a = readFile(QDir(audio).filePath(QStringLiteral("tone.m4a")));
    const QByteArray ogg = readFile(QDir(audio).filePath(QStringLiteral("tone.ogg")));
    audioCorpus.add(m4a);
    audioCorpus.add(ogg);
    // A cut file: the container's start is there, but data its boxes announce may lie past the
    // end. left() and right() give the whole file if it is shorter.
    audioCorpus.add(m4a.left(1024));
    audioCorpus.add(ogg.right(600));

    // The two accounts' passwords, typed.
    Corpus password(root, "password_input");
    for (const QString& secret : {seed.account.password, account.password}) {
        QByteArray events;
        // Eight bytes for each character, the target's step, so a password of 10 characters gives
        // 80 bytes and no event is cut short.
        for (const QChar c : secret)
            events += keyEvent(c);
        password.add(events);
    }

    std::printf("seeds written under %s\n", qPrintable(root));
    return 0;
}
