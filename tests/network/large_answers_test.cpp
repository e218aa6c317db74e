#include "client_fixture.h"

#include "network/targets.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace korva;
using namespace korva::test;

namespace {
const QString kConversations = QStringLiteral("/chatapi/api/didoduvu/{u}/conversations");

// A conversation list of at least `size` bytes: {"code":200,"result":[{"id":"c0",...},...]}.
QByteArray conversationList(qsizetype size, int* rows) {
    QByteArray body = R"({"code":200,"result":[)";
    body.reserve(size + 256);
    int n = 0;
    while (body.size() < size) {
        if (n > 0)
            body += ',';
        body += R"({"id":"c)" + QByteArray::number(n) +
                R"(","channel_type":"whatsapp","last_message":"Hello, is my order on its way? )"
                R"(Ünïcödé ✓","unread":)" +
                QByteArray::number(n % 7) + '}';
        ++n;
    }
    body += "]}";
    *rows = n;
    return body;
}
} // namespace

class LargeAnswers : public ClientFixture {
protected:
    ConversationListTarget conversations() const {
        return ConversationListTarget(backend.account.userId, backend.account.projectId);
    }
};

// Answers past the size that moves decoding to a worker thread arrive whole and intact, one
// after another through the same client (each decode frees its own copy of the body).
TEST_F(LargeAnswers, JsonAnswersDecodedOnTheWorkerArriveWhole) {
    auto provider = client();
    for (const qsizetype size : {qsizetype(300) * 1024, qsizetype(1024) * 1024, qsizetype(20'000'000)}) {
        SCOPED_TRACE(size);
        int rows = 0;
        const QByteArray body = conversationList(size, &rows);
        backend.reply("GET", kConversations, FakeReply::text(200, body, "application/json"));
        const ApiResponse r = runTask(provider->request(conversations()), std::chrono::seconds(30));
        ASSERT_TRUE(r.isObject());
        const QJsonArray result = r.object().value(QStringLiteral("result")).toArray();
        ASSERT_EQ(result.size(), rows);
        const QJsonObject last = result.last().toObject();
        EXPECT_EQ(last.value(QStringLiteral("id")).toString(), QStringLiteral("c%1").arg(rows - 1));
        EXPECT_EQ(last.value(QStringLiteral("unread")).toInt(), (rows - 1) % 7);
        EXPECT_TRUE(
            last.value(QStringLiteral("last_message")).toString().endsWith(QStringLiteral("Ünïcödé ✓")));
    }
}
