// Helper of the message cache's crash test: stores a known conversation, says "ready", then
// rewrites a 200-message conversation without pause, every text of one merge carrying that
// merge's number, until the parent kills it.
#include "live/message_cache_service.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>

using namespace korva;

namespace {

// Builds one message whose _id is the message_id with an "x_" prefix, so the two keys never hold
// the same string: "b7" is stored beside "x_b7".
MessageModelPtr message(const QString& id, qint64 time, const QString& text) {
    return MessageModel::fromJson(QJsonObject{{QStringLiteral("message_id"), id},
                                              {QStringLiteral("_id"), QStringLiteral("x_") + id},
                                              {QStringLiteral("timestamp"), time},
                                              {QStringLiteral("status"), 1},
                                              {QStringLiteral("text"), text}});
}

// Takes round by value because a coroutine outlives the temporary passed to it, while cache is
// only referenced and must live until the process ends. Round "3" gives conversation "kept_3" with
// ids k3_0 to k3_49 and times 1000 to 1049.
QCoro::Task<void> write(MessageCacheService& cache, QString round) {
    try {
        QList<MessageModelPtr> kept;
        for (int i = 0; i < 50; ++i)
            kept << message(QStringLiteral("k%1_%2").arg(round).arg(i), 1000 + i,
                            QStringLiteral("kept %1 %2").arg(round).arg(i));
        auto first = cache.merge(QStringLiteral("scope"), QStringLiteral("kept_") + round, kept);
        co_await std::move(first);
        // Printed only once the awaited merge has finished, and flushed because piped output is
        // normally buffered and a kill would lose it.
        std::printf("ready\n");
        std::fflush(stdout);
        const QString filler(1000, QLatin1Char('f'));
        for (int n = 1;; ++n) {
            QList<MessageModelPtr> burst;
            // Ids b0 to b199 and times 5000 to 5199 repeat in each merge; only the text changes,
            // so a text starting "gen 7 " identifies merge 7.
            for (int i = 0; i < 200; ++i)
                burst << message(QStringLiteral("b%1").arg(i), 5000 + i,
                                 QStringLiteral("gen %1 ").arg(n) + filler);
            auto merging = cache.merge(QStringLiteral("scope"), QStringLiteral("burst"), burst);
            co_await std::move(merging);
            // After "merges 7" appears, merge 7 has completed and merge 8 may be under way.
            std::printf("merges %d\n", n);
            std::fflush(stdout);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "crash writer: %s\n", error.what());
        // Code 5 separates a failed write from the 2 returned for a wrong argument count.
        std::exit(5);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    MessageCacheService cache(QString::fromLocal8Bit(argv[1]));
    auto task = write(cache, QString::fromLocal8Bit(argv[2]));
    // The event loop lets the suspended coroutine resume; cache and task stay alive in this frame
    // meanwhile.
    return QCoreApplication::exec();
}
