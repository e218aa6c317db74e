#include "client_fixture.h"

#include "core/network_exception.h"
#include "network/http_exchange.h"
#include "network/targets.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSemaphore>
#include <QThreadPool>

using namespace korva;
using namespace korva::test;

namespace {
const QString kLargeConversations = QStringLiteral("/chatapi/api/didoduvu/{u}/conversations");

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
        backend.reply("GET", kLargeConversations, FakeReply::text(200, body, "application/json"));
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

// An answer past the cap is aborted while it arrives, whether its length is announced or it
// never ends, and fails with its own error, once (never sent again). One exactly at the cap
// is taken.
TEST_F(LargeAnswers, AnswersPastTheCapAreAborted) {
    constexpr qint64 cap = 2 * 1024 * 1024;
    ApiProvider::Options options;
    options.baseUrl = backend.baseUrl();
    options.timeouts = relaxed();
    options.diagnostics = diagnostics;
    options.maxAnswerBytes = cap;
    options.maxListAnswerBytes = cap;
    auto provider = ApiProvider::create(tokens, refresher, guard, options);

    int rows = 0;
    QByteArray atCap = conversationList(cap - 1024, &rows);
    atCap.insert(atCap.size() - 2, QByteArray(cap - atCap.size(), ' '));
    ASSERT_EQ(atCap.size(), cap);
    backend.reply("GET", kLargeConversations, FakeReply::text(200, atCap, "application/json"));
    EXPECT_EQ(runTask(provider->request(conversations())).object().value("result").toArray().size(), rows);

    struct Case {
        const char* name;
        FakeReply reply;
    };
    const QList<Case> cases = {
        {"announced", FakeReply::text(200, atCap + ' ', "application/json")},
        {"endless", FakeReply::endless()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        backend.reply("GET", kLargeConversations, c.reply);
        const qint64 sentBefore = backend.endlessBytesSent();
        std::optional<NetworkException> failure;
        try {
            runTask(provider->request(conversations()), std::chrono::seconds(5));
        } catch (const NetworkException& e) {
            failure = e;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "ended otherwise: " << e.what();
        }
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->type(), NetworkErrorType::serverError);
        EXPECT_EQ(failure->key(), QStringLiteral("network_server_error"));
        EXPECT_FALSE(failure->statusCode().has_value());
        ASSERT_TRUE(failure->clientError().has_value());
        EXPECT_EQ(failure->clientError()->kind, ClientErrorKind::answerTooLarge);
        EXPECT_FALSE(failure->message().isEmpty());
        EXPECT_EQ(backend.count("GET", kLargeConversations), 1);
        // Stopped soon after the cap: what the fake wrote includes the socket buffers between the
        // two, but not the gigabyte it would go on to.
        EXPECT_LT(backend.endlessBytesSent() - sentBefore, cap + 32 * 1024 * 1024);
    }
    EXPECT_EQ(diagnosticText().count(QStringLiteral("type=ClientErrorKind.answerTooLarge")), 2);
}

// Bodies from 256 KiB on are decoded on a worker thread whatever their type (the task waits for it);
// smaller ones at once. Either way the decoded body is the same.
TEST(DecodeResponseBody, LargeBodiesOfAnyTypeGoToTheWorker) {
    struct Case {
        const char* name;
        QByteArray contentType;
        qsizetype size;
        bool atOnce;
    };
    const QList<Case> cases = {
        {"small json", "application/json", 1000, true},
        {"small text", "text/plain", 1000, true},
        {"large json", "application/json; charset=utf-8", 300 * 1024, false},
        {"large html", "text/html", 300 * 1024, false},
        {"large untyped", "", 300 * 1024, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool json = c.contentType.contains("json");
        QByteArray body = json ? "[" : "<p>";
        while (body.size() < c.size - 4)
            body += json ? "7," : "é";
        body += json ? "7]" : "</p>";
        // The pool's one worker busy until the check: a decode handed to it cannot be done yet.
        QThreadPool pool;
        pool.setMaxThreadCount(1);
        QSemaphore gate;
        pool.start([&gate] { gate.acquire(); });
        auto task = decodeResponseBody(body, c.contentType, &pool);
        const bool ready = task.isReady();
        gate.release();
        EXPECT_EQ(ready, c.atOnce);
        const ResponseBody decoded = runTask(std::move(task));
        if (json) {
            ASSERT_TRUE(std::holds_alternative<QJsonValue>(decoded));
            EXPECT_EQ(std::get<QJsonValue>(decoded).toArray().size(), body.count(',') + 1);
        } else {
            ASSERT_TRUE(std::holds_alternative<QString>(decoded));
            EXPECT_EQ(std::get<QString>(decoded), QString::fromUtf8(body));
        }
    }
}
