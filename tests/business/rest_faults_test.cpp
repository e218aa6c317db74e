// Faults of the REST server that a proper HTTP server would not commit, through the real client,
// a real service and the safe call: each ends as a typed failure within the request's own limits,
// the overlay shows the agent the failure's text, and the next request on the same client works.
#include "business/project_service.h"
#include "business/translate_service.h"

#include "business_fixture.h"
#include "core/exception_handler_mixin.h"
#include "core/loading_overlay_host.h"
#include "l10n/app_translations.h"
#include "support/fault_form.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

#include <cstdio>

using namespace korva;
using namespace korva::test;
using ms = std::chrono::milliseconds;

namespace {

QString tr(const char* key) {
    return AppTranslations::tr(QString::fromLatin1(key));
}

// What the window's overlay is told, as the product's default indicator hands it on.
class RecordingOverlay : public LoadingOverlayHost {
public:
    QStringList toasts;
    QStringList errors;
    int dismissals = 0;
    void show(const QString&) override {}
    void dismiss() override { ++dismissals; }
    void showError(const QString& text) override { errors.append(text); }
    void showToast(const QString& text) override { toasts.append(text); }
};

enum class Call { projects, translate };

// How a call ended (a task cannot give an exception_ptr itself).
struct CallEnd {
    std::exception_ptr failure;
};

struct FaultCase {
    const char* name;
    FakeReply fault;
    Call call;
    const char* outcome; // as outcomeOf() writes it
    QString toast;
    int attempts; // the client's own attempts at the failed call
};

} // namespace

class RestFaults : public BusinessFixture {
protected:
    const QString kFaultProjects = QStringLiteral("/gateway-api/api/projects");
    const QString kFaultTranslate = QStringLiteral("/gateway-api/bsapi/google/translate/text");

    void SetUp() override {
        BusinessFixture::SetUp();
        LoadingIndicator::setInstance(nullptr); // the product's own, which talks to the overlay
        LoadingOverlayHost::install(&overlay);
    }
    void TearDown() override {
        LoadingOverlayHost::uninstall(&overlay);
        BusinessFixture::TearDown();
    }

    RecordingOverlay overlay;

    // Short limits so that a fault ends in well under a second; the product's own in the long form.
    static HttpTimeouts faultLimits() {
        HttpTimeouts t;
        if (longFaultForm())
            return t;
        t.connect = ms(1000);
        t.receive = t.receiveGet = t.receiveImExchange = t.receiveUpload = ms(300);
        t.overall = t.overallImExchange = t.overallUpload = ms(1500);
        return t;
    }
    // The longest a call may take: every attempt to its overall limit, plus the retry's pause.
    static ms deadlineOf(int attempts) {
        const HttpTimeouts t = faultLimits();
        return attempts * (t.connect + t.overall) + t.retryDelay;
    }

    // The call as a screen makes it: through the safe call; its error stays with the overlay.
    static QCoro::Task<CallEnd> callThroughSafeCall(std::shared_ptr<ApiProvider> api, Call call) {
        auto failure = std::make_shared<std::exception_ptr>();
        const auto action = [api, call, failure]() -> QCoro::Task<int> {
            try {
                // Built first: GCC 12 destroys a temporary inside a co_await operand twice.
                if (call == Call::projects) {
                    ProjectService projects(api);
                    auto listing = projects.getProjects();
                    co_return int((co_await listing).size());
                }
                TranslateService service(api, [](const QString&) { return QStringLiteral("en"); });
                auto translating =
                    service.translate(QStringLiteral("m1"), QStringLiteral("de"), QStringLiteral("hello"));
                const auto translated = co_await translating;
                co_return translated.translatedText ? 1 : 0;
            } catch (...) {
                *failure = std::current_exception();
                throw;
            }
        };
        const std::optional<int> result = co_await runSafeCall(action);
        if (!result && !*failure)
            *failure = std::make_exception_ptr(std::runtime_error("no result and no failure"));
        co_return CallEnd{*failure};
    }
};

TEST_F(RestFaults, EachFaultFailsInTimeWithItsMessageAndTheNextRequestWorks) {
    const QByteArray projects = R"([{"_id":"m1","id_project":{"id":"p1","name":"Shop"}}])";
    const QList<FaultCase> cases = {
        {"closed mid-answer, GET", FakeReply::brokenAnswer(), Call::projects, "Network noConnection",
         tr("network_no_connection"), 2},
        {"closed mid-answer, POST", FakeReply::brokenAnswer(), Call::translate, "Network noConnection",
         tr("network_no_connection"), 1},
        {"stalled after the headers, GET", FakeReply::stallAfterHeaders(projects), Call::projects,
         "Network timeout", tr("network_timeout"), 2},
        {"stalled after the headers, POST", FakeReply::stallAfterHeaders(R"({"code":200})"), Call::translate,
         "Network timeout", tr("network_timeout"), 1},
        {"length too long", FakeReply::wrongLength(projects, projects.size() + 500), Call::projects,
         "Network timeout", tr("network_timeout"), 2},
        {"length too short, GET", FakeReply::wrongLength(projects, 10), Call::projects,
         "Server 500 Invalid response format", QStringLiteral("Invalid response format"), 1},
        {"length too short, POST", FakeReply::wrongLength(R"({"code":200,"data":{}})", 10), Call::translate,
         "Server 500 Invalid response format", QStringLiteral("Invalid response format"), 1},
        {"cut TLS record, GET", FakeReply::cutTlsRecord(), Call::projects, "Network noConnection",
         tr("network_no_connection"), 2},
        {"cut TLS record, POST", FakeReply::cutTlsRecord(), Call::translate, "Network noConnection",
         tr("network_no_connection"), 1},
        {"not HTTP at all", FakeReply::garbage("SSH-2.0-OpenSSH_9.2p1\r\n\x01\x02garbage\r\n\r\n"),
         Call::projects, "Network noConnection", tr("network_no_connection"), 2},
    };
    auto api = client(faultLimits());
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearOverrides();
        backend.clearRequests();
        overlay.toasts.clear();
        const QString& path = c.call == Call::projects ? kFaultProjects : kFaultTranslate;
        const QByteArray method = c.call == Call::projects ? "GET" : "POST";
        backend.reply(method, path, c.fault);

        QElapsedTimer clock;
        clock.start();
        const std::exception_ptr failure =
            runTask(callThroughSafeCall(api, c.call), deadlineOf(2) + ms(5000)).failure;
        const qint64 took = clock.elapsed();
        EXPECT_EQ(outcomeOf(failure), QString::fromLatin1(c.outcome));
        EXPECT_EQ(overlay.toasts, QStringList{c.toast});
        EXPECT_LE(took, deadlineOf(c.attempts).count()) << "ms: " << took;
        std::printf("[ figure ] %s: failed after %lld ms (limit %lld ms), %d request(s)\n", c.name,
                    static_cast<long long>(took), static_cast<long long>(deadlineOf(c.attempts).count()),
                    backend.count(method, path));
        // When the connection ends before the first byte of an answer, Qt's HTTP channel sends
        // a request again by itself (up to three more times here); a write never goes twice.
        EXPECT_GE(backend.count(method, path), c.attempts);
        EXPECT_LE(backend.count(method, path), method == "GET" ? 4 * c.attempts : c.attempts);

        // The server mends its ways: the same client's next request goes through.
        backend.clearOverrides();
        overlay.toasts.clear();
        EXPECT_EQ(outcomeOf(runTask(callThroughSafeCall(api, c.call), deadlineOf(2) + ms(5000)).failure),
                  QStringLiteral("ok"));
        EXPECT_TRUE(overlay.toasts.isEmpty()) << overlay.toasts.join(QLatin1Char('|')).toStdString();
    }
}

// A burst of server errors: each call in it fails with the server-error text at once (no retry
// of a 5xx), and the first call after it succeeds.
TEST_F(RestFaults, BurstOfServerErrorsThenSuccess) {
    backend.replySequence(
        "GET", kFaultProjects,
        {FakeReply::empty(503), FakeReply::text(502, "<html>Bad Gateway</html>", "text/html"),
         FakeReply::json(QJsonObject{{QStringLiteral("code"), 500}}, 500), FakeReply::json(QJsonArray{})});
    auto api = client(faultLimits());
    for (const int status : {503, 502, 500}) {
        SCOPED_TRACE(status);
        overlay.toasts.clear();
        const std::exception_ptr failure =
            runTask(callThroughSafeCall(api, Call::projects), deadlineOf(2) + ms(5000)).failure;
        EXPECT_EQ(outcomeOf(failure), QStringLiteral("Network serverError %1").arg(status));
        EXPECT_EQ(overlay.toasts, QStringList{tr("network_server_error")});
    }
    overlay.toasts.clear();
    EXPECT_EQ(outcomeOf(runTask(callThroughSafeCall(api, Call::projects), deadlineOf(2) + ms(5000)).failure),
              QStringLiteral("ok"));
    EXPECT_TRUE(overlay.toasts.isEmpty());
    EXPECT_EQ(backend.count("GET", kFaultProjects), 4);
}
