// The chat body with many messages, beside a bare list view with a trivial delegate over the
// same rows in the same process: the first layout and paint of a conversation, and one new
// message (laid out and painted) in an open one. Every step ends with the viewport painted;
// the counter "paints" says how often it was painted per step.
//   QT_QPA_PLATFORM=offscreen chat_body_benchmark --benchmark_filter=ChatBody
#include "support/observable_list_model.h"
#include "utils/observable_list.h"
#include "views/chat/chat_body.h"
#include "views/chat/message_list_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>

#include <benchmark/benchmark.h>

#include <memory>

using namespace korva;

namespace {

const QString kAgent = QStringLiteral("agent-im");

MessageModelPtr makeMessage(int i) {
    auto m = std::make_shared<MessageModel>();
    m->messageId = QStringLiteral("m%1").arg(i);
    m->id = m->messageId;
    static const QString words[] = {
        QStringLiteral("Hello, my parcel has not arrived yet"),
        QStringLiteral("Let me check the tracking number for you."),
        QStringLiteral("It left the warehouse this morning and should arrive by Friday, "
                       "but the courier has a backlog in your area this week."),
        QStringLiteral("Thanks!")};
    m->text = words[((i % 4) + 4) % 4];
    m->type = QStringLiteral("text");
    m->sender = ((i % 3) + 3) % 3 == 0 ? kAgent : QStringLiteral("customer");
    m->senderFullname = QStringLiteral("Maria Lopez");
    m->timestamp = 1'741'168'800'000 - qint64(i) * 600'000;
    m->status = ((i % 3) + 3) % 3 == 0 ? std::optional<qint64>(250) : std::nullopt;
    return m;
}

class TrivialDelegate : public QStyledItemDelegate {
public:
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {1, 40}; }
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        p->drawText(o.rect, Qt::AlignVCenter, i.data().toString());
    }
};

// Counts the paints of a viewport.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// One side of the comparison: n messages (newest first, as the engine keeps them), a window,
// and either the chat body or a bare list view over them.
struct Side {
    Side(int n, bool body)
        : model(list, {{Qt::DisplayRole, "text",
                        [](const MessageModel& m) { return QVariant(m.text.value_or(QString())); }}}) {
        QList<MessageModelPtr> rows;
        rows.reserve(n);
        for (int i = 0; i < n; ++i)
            rows.append(makeMessage(i));
        list.replace(rows);
        window.resize(900, 800);
        if (body) {
            chat = new ChatBody(&window);
            chat->setGeometry(window.rect());
            view = chat->listView();
        } else {
            auto* bare = new QListView(&window);
            bare->setGeometry(window.rect());
            bare->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
            bare->setItemDelegate(&trivial);
            view = bare;
        }
        view->viewport()->installEventFilter(&counter);
        window.show();
        QCoreApplication::processEvents();
    }
    ~Side() {
        view->viewport()->removeEventFilter(&counter);
        if (!chat)
            view->setModel(nullptr);
    }
    void open() {
        if (chat) {
            chat->setMessages(&model, [this](int row) { return list.at(row); });
            chat->setViewer({kAgent, QStringLiteral("Agent"), QStringLiteral("Maria Lopez")});
        } else {
            view->setModel(&model);
            view->scrollToBottom();
        }
    }
    // What the event loop does after a change (the pending layout), then one frame on screen,
    // then what that left queued: the same on both sides.
    void settle() {
        QCoreApplication::processEvents();
        view->viewport()->repaint();
        QCoreApplication::processEvents();
    }

    ObservableList<MessageModel> list;
    ObservableListModel<MessageModel> model;
    TrivialDelegate trivial;
    PaintCounter counter;
    QWidget window;
    ChatBody* chat = nullptr;
    QAbstractItemView* view = nullptr;
};

double elapsedSeconds(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e9;
}

void first(benchmark::State& state, bool body) {
    const int n = int(state.range(0));
    int paints = 0;
    for (auto _ : state) {
        Side side(n, body);
        side.counter.paints = 0;
        QElapsedTimer t;
        t.start();
        side.open();
        side.settle();
        state.SetIterationTime(elapsedSeconds(t));
        paints += side.counter.paints;
    }
    state.counters["paints"] = benchmark::Counter(paints, benchmark::Counter::kAvgIterations);
}

void newMessage(benchmark::State& state, bool body) {
    const int n = int(state.range(0));
    Side side(n, body);
    side.open();
    side.settle();
    // The first few steps of a window pay its caches and the lists' first growth: not measured.
    int next = 0;
    for (; next < 10; ++next) {
        side.list.prepend(makeMessage(-1 - next));
        side.settle();
    }
    side.counter.paints = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        side.list.prepend(makeMessage(-1 - next++));
        side.settle();
        state.SetIterationTime(elapsedSeconds(t));
    }
    state.counters["paints"] = benchmark::Counter(side.counter.paints, benchmark::Counter::kAvgIterations);
}

void BM_ChatBodyFirst(benchmark::State& state) {
    first(state, true);
}
void BM_ChatBodyFirstFloor(benchmark::State& state) {
    first(state, false);
}
void BM_ChatBodyNewMessage(benchmark::State& state) {
    newMessage(state, true);
}
void BM_ChatBodyNewMessageFloor(benchmark::State& state) {
    newMessage(state, false);
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1'000)->Arg(10'000)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_ChatBodyFirst)->Apply(sizes)->Iterations(5);
BENCHMARK(BM_ChatBodyFirstFloor)->Apply(sizes)->Iterations(5);
BENCHMARK(BM_ChatBodyNewMessage)->Apply(sizes)->Iterations(40);
BENCHMARK(BM_ChatBodyNewMessageFloor)->Apply(sizes)->Iterations(40);

// The first window, fonts and style of a process cost far more than any later one: pay them
// once on both sides before anything is measured.
void warmUp() {
    for (bool body : {true, false}) {
        Side side(200, body);
        side.open();
        side.settle();
        side.list.prepend(makeMessage(-1));
        side.settle();
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    warmUp();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
