// Decoding a history page of 1,000 messages and a list of 1,000 conversations into models,
// against parsing the same bytes with QJsonDocument alone. The Google Benchmark cases give
// the times; at the end the program also runs both kinds of round interleaved (so a busy
// machine slows both alike) and prints the medians and their ratio.
//   model_decode_benchmark --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include "models/contacts_model.h"
#include "models/message_model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace korva;

namespace {

// Both fixtures are built with this many items and both decode cases compare their result with it,
// so they change together. The heading printed in main spells the number out as text and does not
// follow.
constexpr int kCount = 1000;
const char* const kProject = "64b7f0c2a1d3e4f5a6b7c8d9";

// bounded(n) gives 0 to n - 1, so the index fits any list with at least one entry; an empty list
// has no valid index. Each call also moves the caller's generator on.
QString pick(QRandomGenerator& rng, const QStringList& from) {
    return from.at(int(rng.bounded(from.size())));
}

// Each digit takes its own draw from the shared generator, so adding, removing or resizing an id
// shifts the random values after it and changes the fixture's bytes.
QString hexId(QRandomGenerator& rng, int digits = 24) {
    static const char hex[] = "0123456789abcdef";
    QString s;
    for (int i = 0; i < digits; ++i)
        s.append(QChar::fromLatin1(hex[rng.bounded(16)]));
    return s;
}

// The mix matters to the timings: Chinese, accented and emoji texts become multi-byte UTF-8 in the
// JSON, so parsing covers more than plain ASCII.
const QStringList& texts() {
    static const QStringList t{
        QStringLiteral("Hello, I ordered the blue jacket last week, when will it ship?"),
        QStringLiteral("您好，请问这个产品还有货吗？我想买两件。"),
        QStringLiteral("ok"),
        QStringLiteral("Merci beaucoup pour votre aide, à bientôt !"),
        QStringLiteral("Can you send me the invoice for order #48213? I need it for my company's records, "
                       "please include the VAT number."),
        QStringLiteral("👍"),
        QStringLiteral("Hola, ¿tienen envío a Guadalajara?"),
    };
    return t;
}

// One message as the chat server's history answers carry them.
QJsonObject message(QRandomGenerator& rng, qint64 ts, const QString& conversation) {
    const bool outgoing = rng.bounded(2) == 0;
    // One draw out of ten picks the shape of the message: 0 to 2 carry media metadata (image,
    // video, audio), 3 a reference to another message, 4 a translation, 9 an info label inside the
    // attributes. 5 to 8 stay plain, about four messages in ten.
    const int kind = int(rng.bounded(10));
    QJsonObject attributes{
        {"client", "web"},
        {"sourcePage", "https://shop.example.com/products/42"},
        {"userEmail", "agent@example.com"},
        {"userFullname", "Agent Smith"},
        {"lang", "en"},
        {"projectId", kProject},
        {"channel", "whatsapp"},
        {"request_channel", "waba"},
        {"embedded_signup_type", 1},
        {"dire21_message_id", hexId(rng)},
        {"vavodudi_message_id", hexId(rng)},
    };
    // These inserts have to come before m is built: m takes the attributes by value, so a later
    // insert here would not reach it.
    if (kind == 9) {
        attributes.insert("subtype", "info");
        attributes.insert(
            "messagelabel",
            QJsonObject{{"key", "MEMBER_JOINED_GROUP"},
                        {"parameters", QJsonObject{{"member_id", hexId(rng)}, {"fullname", "Agent Smith"}}}});
        attributes.insert("updateconversation", true);
        attributes.insert("updateconversationfor", QJsonArray{hexId(rng)});
    }
    // Entries of a braced list are evaluated from left to right, so the draws happen in the order
    // written and one seed gives the same message each time. Moving an entry that draws changes
    // the values, though the object itself sorts its keys.
    QJsonObject m{
        {"_id", hexId(rng)},
        {"timelineOf", conversation},
        {"message_id", QStringLiteral("wamid.") + hexId(rng, 32)},
        {"app_id", "didoduvu"},
        {"attributes", attributes},
        {"channel_type", "whatsapp"},
        {"conversWith", conversation},
        {"recipient", conversation},
        {"recipient_fullname", "Customer Name"},
        {"sender", outgoing ? hexId(rng) : QStringLiteral("85512345678")},
        {"sender_fullname", outgoing ? "Agent Smith" : "Customer Name"},
        {"status", qint64(pick(rng, {"150", "200", "250", "300"}).toInt())},
        {"text", pick(rng, texts())},
        {"timestamp", ts},
        {"createdAt", "2024-05-06T07:08:09.123Z"},
        {"type", "text"},
    };
    if (kind < 3) {
        m.insert("metadata",
                 QJsonObject{{"name", "photo.jpg"},
                             {"type", kind == 0   ? "image"
                                      : kind == 1 ? "video"
                                                  : "audio"},
                             {"src", QStringLiteral("https://cdn.example.com/media/") + hexId(rng) + ".jpg"},
                             {"media_id", hexId(rng)},
                             {"uid", hexId(rng)},
                             {"message_resource",
                              QJsonObject{{"platform", "whatsapp"},
                                          {"message_id", QStringLiteral("wamid.") + hexId(rng, 32)},
                                          {"status", "delivered"},
                                          {"status_updated_at", "2024-05-06T07:08:10Z"}}}});
    } else if (kind == 3) {
        // Uses the same metadata key as the media branch but holds only a context, so the decoder
        // also meets metadata with no type or src.
        m.insert("metadata", QJsonObject{{"context", QJsonObject{{"message_id", hexId(rng)}}}});
    }
    if (kind == 4) {
        m.insert("translatedText", QJsonObject{{"text", "Hello"}, {"source", "es"}, {"target", "en"}});
    }
    return m;
}

// One conversation record of the conversation list.
QJsonObject conversation(QRandomGenerator& rng, qint64 ts) {
    // About one in four is a group name ending in 8 hex digits. The others are 8551 plus a number
    // below 10,000,000 without padding, so lengths vary: a draw of 42 gives 855142.
    const QString recipient = rng.bounded(4) == 0
                                  ? QStringLiteral("support-group-") + kProject + "-" + hexId(rng, 8)
                                  : QStringLiteral("8551") + QString::number(rng.bounded(10000000));
    // The one recipient string is repeated in several fields, in contact_phone with a plus sign
    // and surrounding blanks, as in " +855142 ". The channel in the attributes and channel_type
    // are drawn separately, so they can differ within a record.
    QJsonObject c{
        {"_id", hexId(rng)},
        {"conversWith", recipient},
        {"timelineOf", hexId(rng)},
        {"app_id", "didoduvu"},
        {"archived", false},
        {"attributes", QJsonObject{{"dire21_message_id", hexId(rng)},
                                   {"projectId", kProject},
                                   {"embedded_signup_type", 1},
                                   {"channel", pick(rng, {"whatsapp", "line", "dire21"})},
                                   {"request_channel", "waba"}}},
        {"channel_type", pick(rng, {"whatsapp", "line", "site"})},
        {"is_new", rng.bounded(2) == 0},
        {"key", recipient},
        {"last_message_text", pick(rng, texts())},
        {"lead_id", QStringLiteral("wab-") + recipient},
        {"contact_phone", QStringLiteral(" +") + recipient + " "},
        {"participants", QJsonArray{hexId(rng), hexId(rng)}},
        {"message_id", QStringLiteral("wamid.") + hexId(rng, 32)},
        {"recipient", recipient},
        {"recipient_fullname", "Customer Name"},
        {"sender", hexId(rng)},
        {"sender_fullname", "Agent Smith"},
        {"status", 1},
        {"text", pick(rng, texts())},
        {"timestamp", ts},
        {"type", "text"},
        {"transferred_to_human", false},
        {"extra_server_field", "dropped by the model"},
    };
    // This draw and the next are independent, so about one record in fifteen has both fields. In
    // the others the key is absent, not null or false.
    if (rng.bounded(3) == 0)
        c.insert("metadata", QJsonObject{{"type", "image"},
                                         {"src", QStringLiteral("https://cdn.example.com/") + hexId(rng)},
                                         {"message_resource", QJsonObject{{"status", "sent"}}}});
    if (rng.bounded(5) == 0)
        c.insert("favorited", true);
    return c;
}

// Built on the first call and kept until the program ends. The benchmarks fetch the reference
// before their loop, so building the page is not timed, and the fixed seed gives each run the same
// input.
const QByteArray& historyPage() {
    static const QByteArray bytes = [] {
        QRandomGenerator rng(42);
        QJsonArray items;
        const QString conv = QStringLiteral("85512345678");
        // Newest first, one minute apart: the last item, i = 999, lies 59,940,000 ms before the
        // first. The product i * 60000 is computed in int, which holds it up to i = 35,791.
        for (int i = 0; i < kCount; ++i)
            items.append(message(rng, 1714979289123 - i * 60000, conv));
        return QJsonDocument(QJsonObject{{"code", 200}, {"success", true}, {"result", items}})
            .toJson(QJsonDocument::Compact);
    }();
    return bytes;
}

const QByteArray& conversationList() {
    static const QByteArray bytes = [] {
        // A generator of its own keeps these bytes independent of whether the history page was
        // built before.
        QRandomGenerator rng(7);
        QJsonArray items;
        for (int i = 0; i < kCount; ++i)
            items.append(conversation(rng, 1714979289123 - i * 60000));
        return QJsonDocument(QJsonObject{{"code", 200}, {"success", true}, {"result", items}})
            .toJson(QJsonDocument::Compact);
    }();
    return bytes;
}

// Call it after the timing loop, when iterations() is the final count. The byte rate counts JSON
// input in the decode cases too, so it compares directly with that of parsing alone.
void setLabels(benchmark::State& state, const QByteArray& bytes) {
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
    state.counters["KiB"] = double(bytes.size()) / 1024.0;
}

void BM_HistoryParseOnly(benchmark::State& state) {
    const QByteArray& bytes = historyPage();
    for (auto _ : state) {
        // The document is created and destroyed inside the loop, so freeing it is part of the
        // time, as it is in the decoding case.
        QJsonDocument doc = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(doc);
    }
    setLabels(state, bytes);
}

// Parses again in each iteration, so the cost of the models is this time less that of the
// parse-only case. Freeing the models counts as well.
void BM_HistoryParseAndDecode(benchmark::State& state) {
    const QByteArray& bytes = historyPage();
    for (auto _ : state) {
        const QJsonDocument doc = QJsonDocument::fromJson(bytes);
        QList<MessageModelPtr> messages =
            MessageModel::listFromJson(doc.object().value(QLatin1String("result")).toArray());
        benchmark::DoNotOptimize(messages);
        // A missing result key would give an empty array and a very fast decode; the check reports
        // that as an error instead of a good time.
        if (messages.size() != kCount)
            state.SkipWithError("wrong message count");
    }
    setLabels(state, bytes);
}

void BM_ConversationsParseOnly(benchmark::State& state) {
    const QByteArray& bytes = conversationList();
    for (auto _ : state) {
        QJsonDocument doc = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(doc);
    }
    setLabels(state, bytes);
}

void BM_ConversationsParseAndDecode(benchmark::State& state) {
    const QByteArray& bytes = conversationList();
    for (auto _ : state) {
        const QJsonDocument doc = QJsonDocument::fromJson(bytes);
        QList<ContactsModelPtr> rows =
            ContactsModel::listFromJson(doc.object().value(QLatin1String("result")).toArray());
        benchmark::DoNotOptimize(rows);
        if (rows.size() != kCount)
            state.SkipWithError("wrong conversation count");
    }
    setLabels(state, bytes);
}

} // namespace

BENCHMARK(BM_HistoryParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryParseAndDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConversationsParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConversationsParseAndDecode)->Unit(benchmark::kMillisecond);

namespace {

// Takes a copy, so sorting leaves the caller's samples in round order. An even count averages the
// middle two: 3, 1, 2, 10 gives 2.5. The vector must not be empty.
double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

template <class Decode> void interleaved(const char* name, const QByteArray& bytes, Decode decode) {
    using Clock = std::chrono::steady_clock;
    // The first round is dropped, which leaves 40 samples for each median.
    constexpr int kRounds = 41;
    std::vector<double> parse, full, ratios;
    for (int round = 0; round < kRounds; ++round) {
        auto t0 = Clock::now();
        {
            // The inner block ends the document's life before t1 is read, so its release is timed
            // here and not charged to the decoding half. The second block does the same for the
            // models.
            QJsonDocument doc = QJsonDocument::fromJson(bytes);
            benchmark::DoNotOptimize(doc);
        }
        // Ends the first half and starts the second, so no time falls between them.
        auto t1 = Clock::now();
        {
            const QJsonDocument doc = QJsonDocument::fromJson(bytes);
            auto models = decode(doc.object().value(QLatin1String("result")).toArray());
            benchmark::DoNotOptimize(models);
        }
        auto t2 = Clock::now();
        if (round == 0)
            continue; // warm-up
        parse.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        full.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        // Needs both values of this round pushed already: 4 ms and 10 ms give 2.5.
        ratios.push_back(full.back() / parse.back());
    }
    // The two ratios can differ. Rounds of 2 and 6, 4 and 8, 10 and 30 ms have medians 4 and 8, a
    // ratio of 2.00, while their own ratios 3, 2 and 3 have the median 3.00.
    std::printf("%-14s %7.1f KiB  parse %6.2f ms  parse+models %6.2f ms  ratio of medians %.2fx  "
                "median ratio %.2fx\n",
                name, bytes.size() / 1024.0, medianOf(parse), medianOf(full),
                medianOf(full) / medianOf(parse), medianOf(ratios));
}

} // namespace

int main(int argc, char** argv) {
    // Takes the library's own flags out of argv, so whatever is left for the next check is unknown
    // and ends the program before anything is timed.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nInterleaved rounds (1,000 items each):\n");
    // Runs whatever benchmark filter was given, and reuses the bytes if a case has already built
    // them.
    interleaved("history page", historyPage(),
                [](const QJsonArray& a) { return MessageModel::listFromJson(a); });
    interleaved("conversations", conversationList(),
                [](const QJsonArray& a) { return ContactsModel::listFromJson(a); });
    return 0;
}
