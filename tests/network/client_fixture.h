#pragma once

#include "kit/fake_backend.h"
#include "kit/test_ca.h"
#include "network/api_provider.h"
#include "network/http_diagnostic_file.h"
#include "support/api_fakes.h"
#include "support/task_runner.h"

#include <QCoroFuture>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace korva::test {

// Runs a task that must fail with E; returns the exception (by its own type, no slicing).
template <typename E, typename T> E expectFailure(QCoro::Task<T>&& task) {
    try {
        runTask(std::move(task));
    } catch (const E& e) {
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "failed with another exception: " << e.what();
        throw;
    }
    ADD_FAILURE() << "did not fail";
    throw std::runtime_error("did not fail");
}

inline QCoro::Task<bool> awaitFuture(QFuture<bool> future) {
    co_return co_await future;
}

// A fake back end over TLS, tokens in memory, a recording guard and a private diagnostic log.
class ClientFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Loopback never goes through a proxy the environment may name.
        qputenv("no_proxy", "127.0.0.1,localhost");
        qputenv("NO_PROXY", "127.0.0.1,localhost");
        TestCa::trustInThisProcess();
        ASSERT_TRUE(backend.start());
        tokens->authToken = backend.account.loginToken;
        tokens->imToken = backend.account.imToken;
        ASSERT_TRUE(diagDir.isValid());
        diagnostics = std::make_shared<HttpDiagnosticFile>(diagDir.path());
    }

    // Generous limits for tests that are not about time-outs.
    static HttpTimeouts relaxed() {
        using ms = std::chrono::milliseconds;
        HttpTimeouts t;
        t.connect = ms(3000);
        t.receive = t.receiveGet = t.receiveImExchange = t.receiveUpload = ms(4000);
        t.queryConnect = t.querySend = t.queryReceive = ms(3000);
        t.queryOverall = ms(4000);
        return t;
    }

    std::shared_ptr<ApiProvider> client(HttpTimeouts timeouts = relaxed(), QString baseUrl = {}) {
        ApiProvider::Options options;
        options.baseUrl = baseUrl.isEmpty() ? backend.baseUrl() : baseUrl;
        options.timeouts = timeouts;
        options.diagnostics = diagnostics;
        return ApiProvider::create(tokens, refresher, guard, options);
    }

    ApiResponse send(const ApiTarget& target) { return runTask(client()->request(target)); }

    // Every entry written so far.
    QString diagnosticText() {
        runTask(awaitFuture(diagnostics->flush()));
        QFile f(diagnostics->filePath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll());
    }

    FakeBackend backend;
    std::shared_ptr<MemoryTokenStorage> tokens = std::make_shared<MemoryTokenStorage>();
    std::shared_ptr<RecordingSessionGuard> guard = std::make_shared<RecordingSessionGuard>();
    ApiProvider::ImTokenRefresher refresher;
    QTemporaryDir diagDir;
    std::shared_ptr<HttpDiagnosticFile> diagnostics;
};

} // namespace korva::test
