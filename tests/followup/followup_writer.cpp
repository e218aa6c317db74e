// Helper of the follow-up file tests, run as a separate process.
//   followup_writer churn <file>       rewrites one big member without pause until killed;
//                                      says "wrote <n>" after its n-th write, and "ready"
//                                      after its first, "rewritten" after its second
//   followup_writer spin <file>        rewrites one small member without pause until killed;
//                                      says "ready" after its first write
//   followup_writer keys <file> <tag> <n> [wait-ms [partner]]
//                                      adds n members todo_<tag>_<i>, one write each, each
//                                      waiting at most wait-ms for the lock (default 10 s);
//                                      with a partner tag, after its first write it waits (30 s
//                                      at most, else exit 4) until todo_<partner>_0 is in the
//                                      file, so two such writers write their rest side by side
//   followup_writer tick <file> <key> <task>
//                                      ticks one task of a record as a to-do card does
#include "business/followup_local_store.h"
#include "storage/followup_file.h"
#include "views/contacts/followup_todo_card.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QStringList>

#include <chrono>
#include <thread>

#include <cstdio>

using namespace korva;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args.at(1) == QLatin1String("churn")) {
        const QString path = args.at(2);
        for (qint64 round = 1;; ++round) {
            // Every item names the round, so a torn or mixed write would show.
            QStringList items;
            for (int i = 0; i < 1000; ++i)
                items.append(QStringLiteral("round-%1-item-%2").arg(round).arg(i));
            try {
                FollowupFile::setMember(path, QStringLiteral("todo_churn_big"), OrderedJson(items));
            } catch (const FollowupFileError& e) {
                std::fprintf(stderr, "%s\n", e.what());
                return 3;
            }
            std::printf("wrote %lld\n", static_cast<long long>(round));
            if (round == 1)
                std::printf("ready\n");
            else if (round == 2)
                std::printf("rewritten\n");
            std::fflush(stdout);
        }
    }
    if (args.size() == 3 && args.at(1) == QLatin1String("spin")) {
        for (qint64 round = 1;; ++round) {
            try {
                FollowupFile::setMember(args.at(2), QStringLiteral("stage_spin_x"), OrderedJson(round));
            } catch (const FollowupFileError& e) {
                std::fprintf(stderr, "%s\n", e.what());
                return 3;
            }
            if (round == 1) {
                std::printf("ready\n");
                std::fflush(stdout);
            }
        }
    }
    if (args.size() >= 5 && args.size() <= 7 && args.at(1) == QLatin1String("keys")) {
        const QString path = args.at(2);
        const int n = args.at(4).toInt();
        const std::chrono::milliseconds wait(args.size() >= 6 ? args.at(5).toLongLong() : 10000);
        const QString partnerKey = args.size() == 7 ? QStringLiteral("todo_%1_0").arg(args.at(6)) : QString();
        for (int i = 0; i < n; ++i) {
            try {
                FollowupFile::setMember(path, QStringLiteral("todo_%1_%2").arg(args.at(3)).arg(i),
                                        OrderedJson(qint64(i)), wait);
                if (i == 0 && !partnerKey.isEmpty()) {
                    int polls = 0;
                    while (!FollowupFile::load(path).find(partnerKey)) {
                        if (++polls > 3000)
                            return 4;
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    }
                }
            } catch (const FollowupFileError& e) {
                std::fprintf(stderr, "%s\n", e.what());
                return 3;
            }
        }
        return 0;
    }
    if (args.size() == 5 && args.at(1) == QLatin1String("tick")) {
        FollowupLocalStore::setFilePathForTesting(args.at(2));
        const QString task = args.at(4);
        const TodoPersistence::Edit edit = [task](const QStringList& current) {
            return FollowupTodoCard::withTask(current, task, true);
        };
        LocalTodoPersistence todos;
        try {
            QCoro::Task<QStringList> ticking = todos.update(args.at(3), edit);
            const QStringList stored = QCoro::waitFor(ticking);
            std::printf("%s\n", qPrintable(stored.join(QLatin1Char(','))));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 3;
        }
        return 0;
    }
    return 2;
}
