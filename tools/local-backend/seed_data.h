#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace korva::local {

// The demo account and everything the local back end shows it, made from one fixed seed: the
// same seed gives the same projects, customers, conversations and histories on every start.
// Times are laid out backwards from the moment given (so "today" is always today): a list's
// newest rows are minutes old, then come rows of earlier today, yesterday, this week and the
// weeks before; every seeded message falls between 08:00 and 22:00 local time.
struct DemoAccount {
    QString email = QStringLiteral("demo@korva.example");
    QString password = QStringLiteral("korva-demo");
    QString userId = QStringLiteral("64f1c0de0000000000000a11");
    QString imUserId = QStringLiteral("64f1c0de0000000000000a12");
    QString firstName = QStringLiteral("Dana");
    QString lastName = QStringLiteral("Demo");
    QString fullName() const { return firstName + QLatin1Char(' ') + lastName; }
};

struct SeedProject {
    QString id;       // 24 hex digits
    QString memberId; // the agent's membership of it
    QString name;
};

enum class SeedChannel { whatsapp, line, site };
enum class SeedList { active, archived, request }; // request: a support request's own history
enum class WindowCase { open, expired, closed };

struct SeedCustomer {
    QString name;
    QString phone;
    QString email;
    QString company;
    QString address;
    QString language; // zh_CN, zh_TW, en_US, fr_FR, es_ES
};

struct SeedConversation {
    QString id; // the conversation key (conversWith / recipient)
    QString projectId;
    QString leadId;
    SeedChannel channel = SeedChannel::whatsapp;
    SeedList list = SeedList::active;
    bool favorite = false;
    WindowCase window = WindowCase::open;
    SeedCustomer customer;
    int historySize = 0;
    quint32 seed = 0;
    qint64 newestAt = 0; // the newest seeded message, ms since the epoch
};

struct SeedRequest {
    QString id; // support-group-<project>-<suffix>
    QString projectId;
    int status = 100; // 100 waiting, 200 served
    SeedCustomer customer;
    quint32 seed = 0;
};

// How much there is: the demo's own sizes by default, larger ones to try the application at
// scale (tools/local-backend --conversations N --messages M).
struct SeedSize {
    int conversations = 30; // of the first project, the one the agent lands in (every ninth archived)
    int messages = 0;       // per conversation; 0: a few long histories, the rest short
};

class SeedData {
public:
    // mediaBase: where the generated media files are served ("http://127.0.0.1:PORT").
    SeedData(quint32 seed, qint64 nowMs, QString mediaBase, SeedSize size = {});

    DemoAccount account;
    QList<SeedProject> projects;
    QList<SeedConversation> conversations;
    QList<SeedRequest> requests;
    QString wabaPhone = QStringLiteral("+15550100000");
    QSet<QString> favorites; // request ids
    QSet<QString> aiHosted;  // lead ids

    const SeedConversation* conversation(const QString& id) const;
    const SeedRequest* request(const QString& id) const;
    const SeedConversation* conversationByPhone(const QString& phone) const;
    const SeedConversation* conversationByLead(const QString& leadId) const;

    // The conversation's history, newest first (every kind of message).
    const QJsonArray& history(const QString& conversationId);
    // Adds a message at the newest end of a history (the server's copy of a sent message).
    void append(const QString& conversationId, const QJsonObject& message);
    // Changes the status of one message; false when it is not there.
    bool setStatus(const QString& conversationId, const QString& messageId, int status);

    // A conversation row as the lists give it, with its newest message.
    QJsonObject row(const SeedConversation& c);
    QJsonObject requestRow(const SeedRequest& r);

    QJsonObject message(const SeedConversation& c, const QString& id, qint64 ts, bool fromAgent,
                        const QString& text) const;
    // A customer's sentence in their language.
    QString phrase(const SeedCustomer& customer, quint32 pick) const;
    QString newConversationId(SeedChannel channel);
    SeedCustomer newCustomer(quint32 pick) const;

    qint64 now() const { return _now; }
    QString mediaUrl(const QString& file) const { return _mediaBase + QStringLiteral("/media/") + file; }

    // The working day of the seeded history (local time); nights are quiet.
    static constexpr int kDayStartHour = 8;
    static constexpr int kDayEndHour = 22;
    // ms of working time before t, skipping the nights.
    static qint64 workingTimeBefore(qint64 t, qint64 ms);

private:
    // newestOnly: just the newest message, without the times of the others (a list row needs no
    // more, and a list of 100,000 rows must not build every history).
    QJsonArray _generate(const SeedConversation& c, bool newestOnly = false) const;
    void _spreadOverTime();
    qint64 _newestAtRank(int rank, quint32 pick, double daysPerRank) const;

    qint64 _now;
    QString _mediaBase;
    QHash<QString, QJsonArray> _histories;
    int _created = 0;
};

QString channelType(SeedChannel channel);

} // namespace korva::local
