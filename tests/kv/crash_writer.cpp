// Helper of the crash test: stores a known state, flushes it, says "ready", then keeps the
// store rewriting its files without pause until the parent kills it. Every fifth turn it
// flushes and says "flushed <n>": from then on the files hold a "burst" of n or later.
#include "storage/key_value_store.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using namespace korva;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString round = QString::fromLocal8Bit(argv[2]);

    KeyValueStore store(folder);
    if (store.openError())
        return 3;
    store.setWriteDelay(std::chrono::milliseconds(1));
    for (int i = 0; i < 50; ++i)
        store.write(QStringLiteral("before_%1_%2").arg(round).arg(i),
                    QStringLiteral("value %1 %2").arg(round).arg(i));
    // The big ones under one key each, so that many rounds do not make the file grow.
    store.write(QStringLiteral("before_big"), QString(100000, QLatin1Char('a' + round.toInt() % 26)));
    const QByteArray deferred(50000, char('a' + round.toInt() % 26));
    store.write(QStringLiteral("before_deferred"),
                std::make_shared<const DeferredText>([deferred] { return deferred; }));
    if (!store.flush())
        return 4;
    std::printf("ready\n");
    std::fflush(stdout);

    int n = 0;
    int turn = 0;
    int reported = 0;
    QTimer burst;
    burst.setInterval(0);
    QObject::connect(&burst, &QTimer::timeout, &burst, [&] {
        for (int k = 0; k < 20; ++k) {
            ++n;
            store.write(QStringLiteral("burst"), n);
            // Big values make each rewrite long, so the kill lands inside one.
            store.write(QStringLiteral("burst_big_%1").arg(n % 3),
                        QString(100000, QLatin1Char('A' + n % 26)));
            // Made by the writer thread, in the middle of its rewrite.
            const QByteArray made(100000, char('A' + n % 26));
            store.write(QStringLiteral("burst_deferred"),
                        std::make_shared<const DeferredText>([made] { return made; }));
            // The same, made as its JSON string, as the saved conversation list is.
            store.write(QStringLiteral("burst_deferred_json"), std::make_shared<const DeferredText>(
                                                                   [made] {
                                                                       QByteArray json = "\"";
                                                                       appendJsonStringContent(json, made);
                                                                       return json + '"';
                                                                   },
                                                                   DeferredText::Form::json));
        }
        if (++turn % 5 == 0 && store.flush()) {
            std::printf("flushed %d\n", n);
            std::fflush(stdout);
        }
        if (store.rewriteCount() != reported) {
            reported = store.rewriteCount();
            std::printf("rewrites %d\n", reported);
            std::fflush(stdout);
        }
    });
    burst.start();
    return QCoreApplication::exec();
}
