/*
 * Builds a repeatable demo world of projects, customers, conversations and support requests from a
 * seed, and renders it as JSON rows and messages. The constructor draws everything except the
 * messages from one generator and then dates each conversation, so an added or removed draw
 * changes all that is drawn after it. Messages come from each conversation's own seed when first
 * asked for and are then kept in _histories. append() and setStatus() edit that cached copy, which
 * row() and requestRow() read, so edits show in later rows.
 */
#include "seed_data.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <vector>

namespace korva::local {

namespace {

// The strings are UTF-8 and must be read with fromUtf8. Each language has to fill all its slots: a
// shorter list still compiles but leaves null pointers at its end.
struct Language {
    const char* code;
    std::array<const char*, 6> names;
    std::array<const char*, 10> phrases;
    std::array<const char*, 3> cities;
};

// Customers write in the languages of the five UI tables.
const std::array<Language, 5> kLanguages = {{
    {"en_US",
     {"Olivia Parker", "Liam Brooks", "Emma Hayes", "Noah Bennett", "Ava Collins", "Mason Reed"},
     {"Hi, is the blue jacket still in stock?", "When will my order arrive?",
      "Can I change the delivery address?", "Thanks, that worked!", "Do you ship to Canada?",
      "The zipper broke after two days.", "Could you send me a photo of the back?",
      "I'd like a refund, please.", "Is there a discount for two?", "Perfect, I'll take it."},
     {"12 Oak Street, Portland", "88 River Road, Austin", "5 Elm Court, Denver"}},
    {"fr_FR",
     {"Camille Martin", "Lucas Bernard", "Chloé Dubois", "Hugo Laurent", "Léa Moreau", "Jules Girard"},
     {"Bonjour, la veste bleue est-elle encore disponible ?", "Quand ma commande arrivera-t-elle ?",
      "Puis-je changer l'adresse de livraison ?", "Merci, c'est parfait !", "Livrez-vous en Belgique ?",
      "La fermeture éclair est cassée.", "Pourriez-vous m'envoyer une photo du dos ?",
      "Je voudrais être remboursée, s'il vous plaît.", "Y a-t-il une remise pour deux ?",
      "Très bien, je la prends."},
     {"3 rue des Lilas, Lyon", "17 avenue Foch, Paris", "9 quai Vauban, Nantes"}},
    {"es_ES",
     {"Lucía García", "Mateo López", "Sofía Martínez", "Hugo Sánchez", "Martina Romero", "Pablo Navarro"},
     {"Hola, ¿la chaqueta azul sigue disponible?", "¿Cuándo llegará mi pedido?",
      "¿Puedo cambiar la dirección de entrega?", "¡Gracias, ya funciona!", "¿Hacéis envíos a Portugal?",
      "La cremallera se rompió a los dos días.", "¿Me podéis mandar una foto de la espalda?",
      "Quisiera un reembolso, por favor.", "¿Hay descuento por dos?", "Perfecto, me la quedo."},
     {"Calle Mayor 12, Madrid", "Avenida del Puerto 4, Valencia", "Plaza Nueva 7, Sevilla"}},
    {"zh_CN",
     {"王芳", "李娜", "张伟", "刘洋", "陈静", "杨磊"},
     {"你好，蓝色外套还有货吗？", "我的订单什么时候到？", "可以修改收货地址吗？", "谢谢，已经好了！",
      "你们发货到香港吗？", "拉链两天就坏了。", "能发一张背面的照片吗？", "我想申请退款。",
      "买两件有优惠吗？", "好的，我要了。"},
     {"上海市徐汇区漕溪北路 88 号", "北京市朝阳区建国路 5 号", "广州市天河区体育西路 12 号"}},
    {"zh_TW",
     {"林怡君", "陳冠宇", "黃雅婷", "張家豪", "吳佩珊", "蔡承翰"},
     {"你好，藍色外套還有貨嗎？", "我的訂單什麼時候會到？", "可以更改收件地址嗎？", "謝謝，已經好了！",
      "你們有寄到澳門嗎？", "拉鍊兩天就壞了。", "可以傳一張背面的照片嗎？", "我想申請退款。",
      "買兩件有優惠嗎？", "好的，我要了。"},
     {"台北市大安區復興南路 100 號", "台中市西區公益路 8 號", "高雄市苓雅區四維路 21 號"}},
}};

// _generate() uses the number of lines as the bound of its draw, so adding one changes which lines
// an existing seed shows.
const std::array<const char*, 8> kAgentLines = {
    "Thanks for reaching out! Let me check that for you.",
    "It ships within two working days.",
    "Here is the tracking link: https://example.com/track/123",
    "I've updated the address on your order.",
    "Sorry about that — I'll send a replacement today.",
    "Yes, we have it in all sizes.",
    "You're welcome, have a nice day!",
    "Could you send me your order number?",
};

// Finds the table entry by the code stored in the customer. An unknown code falls back to the
// first entry, en_US.
const Language& languageOf(const SeedCustomer& c) {
    for (const Language& l : kLanguages)
        if (QLatin1String(l.code) == c.language)
            return l;
    return kLanguages[0];
}

// Written in UTC whatever the machine's time zone: 0 gives 1970-01-01T00:00:00.000Z.
QString isoTime(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

// 24 hex digits, a stable function of the two numbers.
QString hex24(quint32 a, quint32 b) {
    // Multiplying one number before adding the other keeps swapped pairs apart: a plain sum would
    // give (1, 2) and (2, 1) the same digits. The unsigned product may wrap, which is well
    // defined.
    QRandomGenerator g(a * 2654435761u + b);
    // Zero padding keeps the parts at 16 and 8 digits, so callers that cut a prefix with left()
    // get a fixed length.
    return QStringLiteral("%1%2")
        .arg(g.generate64(), 16, 16, QLatin1Char('0'))
        .arg(g.generate(), 8, 16, QLatin1Char('0'));
}

} // namespace

QString channelType(SeedChannel channel) {
    switch (channel) {
    case SeedChannel::whatsapp:
        return QStringLiteral("whatsapp");
    case SeedChannel::line:
        return QStringLiteral("line");
    case SeedChannel::site:
        return QStringLiteral("dire21");
    }
    // A value that no case names is treated as WhatsApp.
    return QStringLiteral("whatsapp");
}

// The same seed and size give the same people, ids and texts; nowMs only moves the times. The
// steps below depend on their order, since later ones read what earlier ones stored.
SeedData::SeedData(quint32 seed, qint64 nowMs, QString mediaBase, SeedSize size)
    : _now(nowMs)
    , _mediaBase(std::move(mediaBase)) {
    projects = {{QStringLiteral("64f1c0de00000000000000a1"), QStringLiteral("member-lumen"),
                 QStringLiteral("Lumen Outfitters")},
                {QStringLiteral("64f1c0de00000000000000b2"), QStringLiteral("member-harbor"),
                 QStringLiteral("Harbor Tea Co.")}};
    QRandomGenerator g(seed);
    // Only the first project grows with the requested size, and a negative size counts as none.
    // The second always has 14 conversations.
    const int perProject[2] = {std::max(0, size.conversations), 14};
    for (int p = 0; p < 2; ++p) {
        for (int i = 0; i < perProject[p]; ++i) {
            SeedConversation c;
            // The index runs on across both projects, so no two conversations of this loop derive
            // their id, lead or phone from the same number.
            const int n = int(conversations.size());
            c.projectId = projects[p].id;
            c.channel = SeedChannel(n % 3);
            c.customer = newCustomer(g.generate());
            // Replaces the phone drawn with the customer, which could repeat. 7919 shares no
            // factor with 1000000, so the first million indexes give different numbers: n = 1
            // gives +15552007919, and n = 200 gives +15552583800.
            c.customer.phone =
                QStringLiteral("+1555%1").arg(2000000 + n * 7919 % 1000000, 7, 10, QLatin1Char('0'));
            c.id = (c.channel == SeedChannel::whatsapp ? QStringLiteral("wab-")
                    : c.channel == SeedChannel::line   ? QStringLiteral("line-")
                                                       : QStringLiteral("site-")) +
                   hex24(seed, quint32(n)).left(16);
            c.leadId = QStringLiteral("lead-") + hex24(seed + 1, quint32(n)).left(12);
            // Every ninth conversation of a project is archived, starting with i = 8, so the
            // second project has just one.
            c.list = (i % 9 == 8) ? SeedList::archived : SeedList::active;
            c.seed = g.generate();
            // A few long histories, the rest short.
            c.historySize = i < 3 ? 320 - i * 40 : 12 + int(g.bounded(40));
            // The override follows the draw above instead of replacing it, so asking for a message
            // count leaves the later customers and seeds as they were.
            if (size.messages > 0 && p == 0)
                c.historySize = size.messages;
            conversations.append(c);
        }
    }
    // The three reply-window cases on the first WhatsApp conversations of the first project.
    int whatsapp = 0;
    for (SeedConversation& c : conversations) {
        if (c.projectId != projects[0].id || c.channel != SeedChannel::whatsapp)
            continue;
        // The first match, counted as 0, keeps its default window; the second becomes expired and
        // the third closed.
        if (whatsapp == 1)
            c.window = WindowCase::expired;
        else if (whatsapp == 2)
            c.window = WindowCase::closed;
        ++whatsapp;
    }
    // Support requests: waiting and served, some of them favourites.
    for (int p = 0; p < 2; ++p) {
        for (int i = 0; i < 6; ++i) {
            SeedRequest r;
            r.projectId = projects[p].id;
            r.id = QStringLiteral("support-group-") + projects[p].id + QLatin1Char('-') +
                   hex24(seed + 7, quint32(p * 10 + i)).left(10);
            // The first three of each six wait and the last three are served. The favourites step
            // below builds on this order: it picks indexes 3, 4, 9 and 10 and leaves 5 and 11 as
            // served requests that are not favourites.
            r.status = i < 3 ? 100 : 200;
            r.customer = newCustomer(g.generate());
            r.seed = g.generate();
            requests.append(r);
            // A request's messages live in a conversation with the same id, so history() serves
            // both kinds. The lead id is built from the last ten characters of the request id, and
            // requestRow() repeats that formula, so change the two together.
            SeedConversation history;
            history.id = r.id;
            history.projectId = r.projectId;
            history.leadId = QStringLiteral("lead-") + r.id.right(10);
            history.list = SeedList::request;
            history.customer = r.customer;
            history.historySize = 8 + int(g.bounded(12));
            history.seed = r.seed;
            conversations.append(history);
        }
    }
    // Favourites among the served requests, AI hosting on some conversations.
    for (int i = 0; i < requests.size(); ++i)
        if (requests[i].status == 200 && i % 3 != 2)
            favorites.insert(requests[i].id);
    // Counts through the whole list, so the histories of support requests are included.
    for (int i = 0; i < conversations.size(); i += 4)
        aiHosted.insert(conversations[i].leadId);
    // Has to come last, because the ranking reads the list, channel and window case set above.
    _spreadOverTime();
}

// Steps back from t by ms, counting only the hours between kDayStartHour and kDayEndHour in local
// time. For example, going back 60 minutes from 20 minutes after the day's start uses up those 20
// and lands 40 minutes before the previous day's end. Even with ms = 0, a moment at night moves
// back to the last working moment before it.
qint64 SeedData::workingTimeBefore(qint64 t, qint64 ms) {
    // Each turn uses up one day's working hours at most; the bound only guards the loop.
    for (int day = 0; day < 100000; ++day) {
        const QDate date = QDateTime::fromMSecsSinceEpoch(t).date();
        const qint64 start = QDateTime(date, QTime(kDayStartHour, 0)).toMSecsSinceEpoch();
        const qint64 end = QDateTime(date, QTime(kDayEndHour, 0)).toMSecsSinceEpoch();
        // A moment after the day's end counts as the end itself, so the evening costs nothing.
        t = std::min(t, end);
        if (t > start && ms <= t - start)
            return t - ms;
        // Before the day's start there is nothing to use up, and ms passes unchanged to the day
        // before.
        if (t > start)
            ms -= t - start;
        t = QDateTime(date.addDays(-1), QTime(kDayEndHour, 0)).toMSecsSinceEpoch();
    }
    return t;
}

// How old the newest message of a list's row of that rank is: the first ranks minutes, then
// earlier today, yesterday, this week, and every other day of the weeks before (a long list
// packs its rows closer, so that it spans about a year). Each pick stays inside its 24-hour
// band (a band holds 13 working hours or more, a pick at most 10).
qint64 SeedData::_newestAtRank(int rank, quint32 pick, double daysPerRank) const {
    QRandomGenerator g(pick);
    constexpr qint64 kDay = 24 * 3600 * 1000LL;
    int band = 0;
    qint64 minutes = 0;
    if (rank < 3) {
        // The ranges do not overlap, so the top three keep their order: rank 0 is 2 to 11 minutes
        // old, rank 1 is 19 to 28, rank 2 is 36 to 45.
        minutes = 2 + rank * 17 + qint64(g.bounded(10));
    } else if (rank < 5) {
        minutes = 120 + qint64(g.bounded(480));
    } else if (rank < 7) {
        band = 1;
        minutes = g.bounded(600);
    } else if (rank < 10) {
        // Ranks 7, 8 and 9 fall in bands 2, 4 and 6.
        band = 2 + (rank - 7) * 2;
        minutes = g.bounded(600);
    } else {
        // At 2 days per rank, rank 10 gets band 7 or 8 and rank 11 gets 9 or 10. With a smaller
        // step neighbours can share a band, so a higher rank is not always older.
        band = 7 + int((rank - 10) * daysPerRank) + int(g.bounded(2));
        minutes = g.bounded(600);
    }
    const qint64 seconds = minutes * 60 + qint64(g.bounded(60));
    // Whole days are taken off the clock first, then the pick is counted back in working time
    // only.
    return workingTimeBefore(_now - band * kDay, seconds * 1000);
}

// Ranks each list of each project separately, so each active list opens on messages a few minutes
// old. The pointers gathered here point into conversations, which must not grow or shrink
// meanwhile.
void SeedData::_spreadOverTime() {
    // LINE conversations can always be answered, WhatsApp ones only while their window is open,
    // and site ones never count here.
    const auto writable = [](const SeedConversation& c) {
        return c.channel == SeedChannel::line ||
               (c.channel == SeedChannel::whatsapp && c.window == WindowCase::open);
    };
    for (const SeedProject& project : projects) {
        for (const SeedList list : {SeedList::active, SeedList::archived, SeedList::request}) {
            QList<SeedConversation*> order;
            for (SeedConversation& c : conversations)
                if (c.projectId == project.id && c.list == list)
                    order.append(&c);
            if (list == SeedList::active) {
                // The newest three are conversations the agent can answer, so the list opens
                // on ones with a composer; the others keep their order after them.
                QList<SeedConversation*> first;
                // With fewer than three such conversations, the others simply follow sooner.
                for (SeedConversation* c : order)
                    if (first.size() < 3 && writable(*c))
                        first.append(c);
                for (SeedConversation* c : first)
                    order.removeOne(c);
                order = first + order;
            }
            // Archived conversations start a day back.
            const int offset = list == SeedList::archived ? 5 : 0;
            // The lower bound of 1 keeps lists of ten rows or fewer from dividing by zero or a
            // negative number; they get the full 2 days. A list of 370 rows gets 1 day per rank.
            const double daysPerRank = std::min(2.0, 360.0 / std::max<qsizetype>(1, order.size() - 10));
            // The seed is altered by XOR so that the age picks do not repeat the numbers that
            // _generate() draws from the same seed.
            for (int rank = 0; rank < order.size(); ++rank)
                order[rank]->newestAt =
                    _newestAtRank(rank + offset, order[rank]->seed ^ 0x7f4a7c15u, daysPerRank);
        }
    }
}

// Derives every field from the one pick, with different divisors so that language, name and city
// do not move in step. A pick of 12 gives language 12 % 5 = 2, name 12 / 5 = 2, city 12 / 7 = 1,
// phone +15550000012 and company Studio 12.
SeedCustomer SeedData::newCustomer(quint32 pick) const {
    const Language& l = kLanguages[pick % kLanguages.size()];
    SeedCustomer c;
    c.language = QLatin1String(l.code);
    c.name = QString::fromUtf8(l.names[(pick / 5) % l.names.size()]);
    c.phone = QStringLiteral("+1555%1").arg(pick % 10000000, 7, 10, QLatin1Char('0'));
    c.email = QStringLiteral("customer%1@example.net").arg(pick % 100000);
    // Odd picks leave the company empty, so both cases occur in the data.
    c.company = (pick & 1) ? QString() : QStringLiteral("Studio %1").arg(pick % 97);
    c.address = QString::fromUtf8(l.cities[(pick / 7) % l.cities.size()]);
    return c;
}

// The modulo accepts any pick, so callers can pass a raw seed or a full 32-bit draw.
QString SeedData::phrase(const SeedCustomer& customer, quint32 pick) const {
    const Language& l = languageOf(customer);
    return QString::fromUtf8(l.phrases[pick % l.phrases.size()]);
}

// Both kinds share one counter, so wab-new-1 may be followed by line-new-2. Any channel other than
// WhatsApp gets the LINE prefix.
QString SeedData::newConversationId(SeedChannel channel) {
    ++_created;
    return (channel == SeedChannel::whatsapp ? QStringLiteral("wab-new-") : QStringLiteral("line-new-")) +
           QString::number(_created);
}

// Returns null for an unknown id. The pointer, like those of the lookups below, leads into the
// list itself and holds only until that list changes.
const SeedConversation* SeedData::conversation(const QString& id) const {
    for (const SeedConversation& c : conversations)
        if (c.id == id)
            return &c;
    return nullptr;
}

const SeedRequest* SeedData::request(const QString& id) const {
    for (const SeedRequest& r : requests)
        if (r.id == id)
            return &r;
    return nullptr;
}

// The first match wins, and the support request histories at the end of the constructed list are
// searched too.
const SeedConversation* SeedData::conversationByPhone(const QString& phone) const {
    for (const SeedConversation& c : conversations)
        if (c.customer.phone == phone)
            return &c;
    return nullptr;
}

const SeedConversation* SeedData::conversationByLead(const QString& leadId) const {
    for (const SeedConversation& c : conversations)
        if (c.leadId == leadId)
            return &c;
    return nullptr;
}

// Both directions carry the conversation's id as conversWith and recipient; only the sender fields
// tell who wrote. The id is stored twice, and setStatus() searches by message_id.
QJsonObject SeedData::message(const SeedConversation& c, const QString& id, qint64 ts, bool fromAgent,
                              const QString& text) const {
    QJsonObject m{{QStringLiteral("_id"), id},
                  {QStringLiteral("message_id"), id},
                  {QStringLiteral("conversWith"), c.id},
                  {QStringLiteral("recipient"), c.id},
                  {QStringLiteral("recipient_fullname"), c.customer.name},
                  {QStringLiteral("sender"), fromAgent ? account.imUserId : c.id},
                  {QStringLiteral("sender_fullname"), fromAgent ? account.fullName() : c.customer.name},
                  {QStringLiteral("text"), text},
                  {QStringLiteral("type"), QStringLiteral("text")},
                  {QStringLiteral("timestamp"), ts},
                  {QStringLiteral("channel_type"), channelType(c.channel)},
                  {QStringLiteral("attributes"), QJsonObject{{QStringLiteral("projectId"), c.projectId}}}};
    if (fromAgent)
        m.insert(QStringLiteral("status"), 250);
    return m;
}

// Returns the messages newest first, the same ones each time for the same conversation. With
// newestOnly the array holds just the first element of the full result; a history size of zero or
// less gives an empty array.
QJsonArray SeedData::_generate(const SeedConversation& c, bool newestOnly) const {
    // Times first, newest first from the row's moment back: bursts a few minutes apart, now and
    // then one to three quiet days between them, nights skipped. Their own generator keeps the
    // messages of a seed what they were.
    std::vector<qint64> times(size_t(std::max(0, c.historySize)));
    QRandomGenerator clock(c.seed ^ 0x2545f491u);
    // A conversation that was given no newest moment ends at the present.
    qint64 at = c.newestAt > 0 ? c.newestAt : _now;
    // Filled from the back, so the last slot is the newest. With newestOnly the other slots stay
    // 0, and no message is built from them.
    for (auto it = times.rbegin(); it != times.rend(); ++it) {
        *it = at;
        if (newestOnly)
            break;
        // Gaps are counted in working time: usually 60 to 1499 seconds, but one draw in 25 gives
        // 14, 28 or 42 hours.
        const qint64 gapSeconds = clock.bounded(25) == 0 ? qint64(1 + clock.bounded(3)) * 14 * 3600
                                                         : 60 + qint64(clock.bounded(24 * 60));
        at = workingTimeBefore(at, gapSeconds * 1000);
    }
    QRandomGenerator g(c.seed);
    g.bounded(3600); // drawn as before, so a seed keeps its messages
    const auto idOf = [&c](int i) { return c.id + QStringLiteral("-m") + QString::number(i); };
    // Oldest first while building. Every message draws the same numbers whether it is built or
    // not, so the newest one alone is the one of the whole history.
    QList<QJsonObject> out;
    for (int i = 0; i < c.historySize; ++i) {
        // The result is unused, but removing the draw would change every message after it.
        g.bounded(90);
        const qint64 ts = times[size_t(i)];
        const bool newest = i == c.historySize - 1;
        const bool agent = (g.bounded(5) < 2);
        // Values 0 to 5 select the special kinds below, and the other 34 leave plain text. So does
        // a special value whose extra condition fails, such as 3 on a customer's message.
        const quint32 kind = g.bounded(40);
        const quint32 textPick = agent ? g.bounded(quint32(kAgentLines.size())) : g.generate();
        // The bound i keeps the quoted message older than the one quoting it: message 7 can quote
        // 0 to 6.
        const quint32 quotePick = (i > 0 && kind == 4) ? g.bounded(quint32(i)) : 0;
        if (newestOnly && !newest)
            continue;
        const QString id = idOf(i);
        QString text = agent ? QString::fromUtf8(kAgentLines[textPick]) : phrase(c.customer, textPick);
        QJsonObject m = message(c, id, ts, agent, text);
        QJsonObject metadata;
        // The opening line replaces whatever was drawn. Its status is removed because message()
        // sets one when the draw chose the agent. A history of one message holds only this line,
        // so row() finds nothing to show in it.
        if (i == 0) {
            m[QStringLiteral("sender")] = QStringLiteral("system");
            m[QStringLiteral("sender_fullname")] = QStringLiteral("System");
            m[QStringLiteral("text")] = QStringLiteral("Conversation started");
            m.remove(QStringLiteral("status"));
        } else if (kind == 0) {
            metadata = {{QStringLiteral("type"), QStringLiteral("image")},
                        {QStringLiteral("src"), mediaUrl(QStringLiteral("photo-%1.png").arg(i % 3))}};
            m[QStringLiteral("text")] = QString();
        } else if (kind == 1) {
            metadata = {{QStringLiteral("type"), QStringLiteral("video")},
                        {QStringLiteral("src"), mediaUrl(QStringLiteral("clip.mp4"))}};
            m[QStringLiteral("text")] = QString();
        } else if (kind == 2) {
            metadata = {{QStringLiteral("type"), QStringLiteral("audio")},
                        {QStringLiteral("src"),
                         mediaUrl(i % 2 ? QStringLiteral("voice.ogg") : QStringLiteral("voice.wav"))}};
            m[QStringLiteral("text")] = QString();
        } else if (kind == 3 && agent && !newest) {
            // Never the newest message, because row() skips templates and would have no older one
            // to turn to when only the newest was built.
            m[QStringLiteral("type")] = QStringLiteral("template");
            m[QStringLiteral("text")] = QStringLiteral("Your order has shipped.");
        } else if (kind == 4 && i > 0) {
            metadata = {{QStringLiteral("context"),
                         QJsonObject{{QStringLiteral("message_id"), idOf(int(quotePick))}}}};
        } else if (kind == 5 && !newest) { // the newest is one the list shows, at the row's time
            m[QStringLiteral("sender")] = QStringLiteral("system");
            m[QStringLiteral("sender_fullname")] = QStringLiteral("System");
            m[QStringLiteral("text")] = QStringLiteral("The conversation was assigned to Dana Demo");
            m.remove(QStringLiteral("status"));
        }
        // The key is left out when there is nothing to say, and row() tests for its presence.
        if (!metadata.isEmpty())
            m.insert(QStringLiteral("metadata"), metadata);
        out.append(m);
    }
    QJsonArray newestFirst;
    for (auto it = out.crbegin(); it != out.crend(); ++it)
        newestFirst.append(*it);
    return newestFirst;
}

// Builds the messages on first use and keeps them, so later edits are not lost to a rebuild. An
// unknown id gets an empty history, which is kept as well. Use the returned reference before
// anything changes the cache.
const QJsonArray& SeedData::history(const QString& conversationId) {
    auto it = _histories.find(conversationId);
    if (it == _histories.end()) {
        const SeedConversation* c = conversation(conversationId);
        it = _histories.insert(conversationId, c ? _generate(*c) : QJsonArray());
    }
    return *it;
}

// The message goes to the front because histories run newest first, so it should be newer than
// those present. The conversation's newestAt stays as it was; row() takes the time from the cached
// history.
void SeedData::append(const QString& conversationId, const QJsonObject& message) {
    QJsonArray list = history(conversationId);
    list.prepend(message);
    _histories.insert(conversationId, list);
}

// Returns false when the history has no such message. toObject() and the local list are copies, so
// the change has to be put back into the array and the array back into the cache.
bool SeedData::setStatus(const QString& conversationId, const QString& messageId, int status) {
    QJsonArray list = history(conversationId);
    for (qsizetype i = 0; i < list.size(); ++i) {
        QJsonObject m = list.at(i).toObject();
        if (m.value(QStringLiteral("message_id")).toString() != messageId)
            continue;
        m.insert(QStringLiteral("status"), status);
        list.replace(i, m);
        _histories.insert(conversationId, list);
        return true;
    }
    return false;
}

QJsonObject SeedData::row(const SeedConversation& c) {
    // A history nobody opened is not built for its row: the newest message is the row's.
    const auto cached = _histories.constFind(c.id);
    // The newest message alone is enough here: _generate() makes it a system line only in a
    // history of one message, and never a template.
    const QJsonArray h = cached != _histories.cend() ? *cached : _generate(c, true);
    QJsonObject last;
    // A cached history may have other messages in front, so this looks for the newest that is
    // neither a system line nor a template.
    for (const QJsonValue& v : h) {
        const QJsonObject m = v.toObject();
        if (m.value(QStringLiteral("sender")) != QLatin1String("system") &&
            m.value(QStringLiteral("type")) != QLatin1String("template")) {
            last = m;
            break;
        }
    }
    // If no message qualified, the defaults give a row from the customer with empty text, dated at
    // the present.
    QJsonObject r{
        {QStringLiteral("conversWith"), c.id},
        {QStringLiteral("recipient"), c.id},
        {QStringLiteral("recipient_fullname"), c.customer.name},
        {QStringLiteral("sender"), last.value(QStringLiteral("sender")).toString(c.id)},
        {QStringLiteral("sender_fullname"),
         last.value(QStringLiteral("sender_fullname")).toString(c.customer.name)},
        {QStringLiteral("text"), last.value(QStringLiteral("text")).toString()},
        {QStringLiteral("timestamp"), last.value(QStringLiteral("timestamp")).toInteger(_now)},
        {QStringLiteral("channel_type"), channelType(c.channel)},
        {QStringLiteral("lead_id"), c.leadId},
        {QStringLiteral("contact_phone"), c.customer.phone},
        {QStringLiteral("type"), QStringLiteral("text")},
        {QStringLiteral("attributes"), QJsonObject{{QStringLiteral("projectId"), c.projectId},
                                                   {QStringLiteral("channel"), channelType(c.channel)}}}};
    if (last.contains(QStringLiteral("metadata")))
        r.insert(QStringLiteral("metadata"), last.value(QStringLiteral("metadata")));
    // The key appears only on archived rows; it is never written as false.
    if (c.list == SeedList::archived)
        r.insert(QStringLiteral("archived"), true);
    return r;
}

// Builds the request's full history if it is not cached yet, because its oldest message gives the
// creation time.
QJsonObject SeedData::requestRow(const SeedRequest& r) {
    const SeedProject* project = nullptr;
    for (const SeedProject& p : projects)
        if (p.id == r.projectId)
            project = &p;
    // The request's first and newest messages date it.
    const QJsonArray& h = history(r.id);
    // Histories run newest first, so first() is the latest message and last() the opening one. An
    // empty history dates both at the present.
    const qint64 newest =
        h.isEmpty() ? _now : h.first().toObject().value(QStringLiteral("timestamp")).toInteger();
    const qint64 oldest =
        h.isEmpty() ? _now : h.last().toObject().value(QStringLiteral("timestamp")).toInteger();
    QJsonArray participants;
    // A waiting request, or one whose project is not found, keeps an empty participants list.
    if (r.status == 200 && project) {
        participants.append(project->memberId);
        participants.append(account.imUserId);
    }
    // first_text is picked directly from the request's seed, since the oldest message in the
    // history is the system's opening line and not the customer's words.
    return QJsonObject{{QStringLiteral("request_id"), r.id},
                       {QStringLiteral("status"), r.status},
                       {QStringLiteral("preflight"), false},
                       {QStringLiteral("id_project"), r.projectId},
                       {QStringLiteral("participants"), participants},
                       {QStringLiteral("first_text"), phrase(r.customer, r.seed)},
                       {QStringLiteral("lead"),
                        QJsonObject{{QStringLiteral("lead_id"), QStringLiteral("lead-") + r.id.right(10)},
                                    {QStringLiteral("fullname"), r.customer.name},
                                    {QStringLiteral("phone"), r.customer.phone}}},
                       {QStringLiteral("createdAt"), isoTime(oldest)},
                       {QStringLiteral("updatedAt"), isoTime(newest)}};
}

} // namespace korva::local
