// The local back end: everything the application talks to, on this machine's loopback only,
// with seeded demo data. ./scripts/run starts it before the application of the local build.
//
//   korva_local_backend --dir DIR [--port N] [--seed N] [--customer-every MS] [--status-step MS]
//                       [--conversations N] [--messages M] [--customer-across N]
//
// Prints "ready <base URL>" on its standard output once every listener is up, and writes
// DIR/ready.env (PORT, CA, EMAIL, PASSWORD). SIGTERM, SIGINT or the end of its parent stop it,
// and with it the broker. SIGUSR1 stops the broker alone, SIGUSR2 starts it again; a broker
// that ends otherwise (killed, crashed) is started again by itself. SIGRTMIN makes the customer
// of the conversation the agent last wrote in write one line (kept in the history also while
// the broker is stopped); SIGRTMIN+1 and SIGRTMIN+2 make a new customer write a first line, on
// WhatsApp and on LINE, in the first project. Each of these says what it did on standard error.
#include "local_backend.h"

#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <optional>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int number) {
    const char c = char(number);
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &c, 1);
}

} // namespace

int main(int argc, char** argv) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // pictures are painted; no window is shown
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korva-local-backend"));

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption dir(QStringLiteral("dir"), QStringLiteral("State folder (CA, broker, media)."),
                                 QStringLiteral("dir"));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Gateway port on 127.0.0.1 (0: any)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the demo data."),
                                  QStringLiteral("seed"), QStringLiteral("20260101"));
    const QCommandLineOption customer(
        QStringLiteral("customer-every"),
        QStringLiteral("Milliseconds between the simulated customer's messages (0: never)."),
        QStringLiteral("ms"), QStringLiteral("25000"));
    const QCommandLineOption step(QStringLiteral("status-step"),
                                  QStringLiteral("Milliseconds between sent, delivered and read."),
                                  QStringLiteral("ms"), QStringLiteral("900"));
    const QCommandLineOption conversations(
        QStringLiteral("conversations"),
        QStringLiteral("Conversations of the first project, every ninth archived (default 30)."),
        QStringLiteral("n"), QStringLiteral("30"));
    const QCommandLineOption messages(
        QStringLiteral("messages"),
        QStringLiteral("Messages in each of its histories (0: a few long ones, the rest short)."),
        QStringLiteral("m"), QStringLiteral("0"));
    const QCommandLineOption across(
        QStringLiteral("customer-across"),
        QStringLiteral("The customer writes only in the first project's first N active conversations "
                       "(0: the newest few, and now and then a new one)."),
        QStringLiteral("n"), QStringLiteral("0"));
    parser.addOptions({dir, port, seed, customer, step, conversations, messages, across});
    parser.process(app);
    if (!parser.isSet(dir)) {
        std::fprintf(stderr, "korva-local-backend: --dir is required\n");
        return 2;
    }
    // A size that is not a number would quietly become the demo's or an empty list.
    const auto count = [&parser](const QCommandLineOption& option, int most) -> std::optional<int> {
        bool ok = false;
        const int value = parser.value(option).toInt(&ok);
        return ok && value >= 0 && value <= most ? std::optional<int>(value) : std::nullopt;
    };
    const std::optional<int> conversationCount = count(conversations, 1'000'000);
    const std::optional<int> messageCount = count(messages, 100'000);
    const std::optional<int> acrossCount = count(across, 1'000'000);
    if (!conversationCount || !messageCount || !acrossCount) {
        std::fprintf(stderr, "korva-local-backend: --conversations and --customer-across take 0 to 1000000, "
                             "--messages 0 to 100000\n");
        return 2;
    }

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return 1;
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::signal(SIGUSR1, onSignal);
    std::signal(SIGUSR2, onSignal);
    std::signal(SIGRTMIN, onSignal);
    std::signal(SIGRTMIN + 1, onSignal);
    std::signal(SIGRTMIN + 2, onSignal);

    korva::local::LocalBackend::Options options;
    options.dir = parser.value(dir);
    options.port = quint16(parser.value(port).toUInt());
    options.seed = parser.value(seed).toUInt();
    options.customerEvery = std::chrono::milliseconds(parser.value(customer).toInt());
    options.statusStep = std::chrono::milliseconds(parser.value(step).toInt());
    options.size.conversations = *conversationCount;
    options.size.messages = *messageCount;
    options.customerAcross = *acrossCount;
    korva::local::LocalBackend backend(options);
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&backend] {
        char c = 0;
        if (::read(signalPipe[0], &c, 1) != 1)
            return;
        const auto say = [](const char* what) {
            std::fprintf(stderr, "korva-local-backend: %s\n", what);
            std::fflush(stderr);
        };
        if (int(c) == SIGRTMIN) {
            backend.customerAnswersAgent();
            say("a customer wrote (SIGRTMIN)");
        } else if (int(c) == SIGRTMIN + 1 || int(c) == SIGRTMIN + 2) {
            const bool line = int(c) == SIGRTMIN + 2;
            backend.newCustomerWrites(line ? korva::local::SeedChannel::line
                                           : korva::local::SeedChannel::whatsapp);
            say(line ? "a new LINE customer wrote (SIGRTMIN+2)"
                     : "a new WhatsApp customer wrote (SIGRTMIN+1)");
        } else if (c == SIGUSR1) {
            backend.stopBroker();
            say("the broker is stopped (SIGUSR1)");
        } else if (c == SIGUSR2) {
            if (const QString error = backend.startBroker(); !error.isEmpty())
                std::fprintf(stderr, "korva-local-backend: %s\n", qPrintable(error));
            else
                say("the broker is started (SIGUSR2)");
        } else {
            QCoreApplication::quit();
        }
    });
    const QString error = backend.start();
    if (!error.isEmpty()) {
        std::fprintf(stderr, "korva-local-backend: %s\n", qPrintable(error));
        return 1;
    }
    QFile ready(options.dir + QStringLiteral("/ready.env"));
    if (ready.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ready.write(QStringLiteral("PORT=%1\nCA=%2\nEMAIL=%3\nPASSWORD=%4\n")
                        .arg(backend.port())
                        .arg(backend.caFile(), backend.account().email, backend.account().password)
                        .toUtf8());
    ready.close();
    std::printf("ready %s\n", qPrintable(backend.baseUrl()));
    std::fflush(stdout);
    return app.exec();
}
