// The conversation list pane over a list store holding N conversations, beside a plain-Qt pane
// over the same rows in the same run (the floor): the first layout and paint of the whole pane,
// and one new row at the top (the store's quiet insert and the refresh of that row, as the
// pulse of a message from a new customer makes them) until the view has repainted. Times are real time in ms.
// The first paint's floor is the pane's shape in stock widgets: a title label and two buttons
// in the head, a line, a search field, a row of four push buttons for the chips, and a
// QListView of rows as tall as the pane's with a delegate that draws the name alone.
//   QT_QPA_PLATFORM=offscreen list_pane_benchmark [--benchmark_filter=...]
#include "controllers/contacts_controller.h"
#include "kit/uniform_list_view.h"
#include "support/observable_list_model.h"
#include "views/conversations/conversation_list_pane.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

#include <benchmark/benchmark.h>

#include <memory>

using namespace korva;

namespace {

ContactsModelPtr makeRow(int i, qint64 now) {
    auto r = std::make_shared<ContactsModel>();
    r->recipient = QStringLiteral("c%1").arg(i);
    r->conversWith = r->recipient;
    r->recipientFullname = QStringLiteral("Customer %1").arg(i);
    r->lastMessageText = QStringLiteral("Message %1 about order %2").arg(i).arg(i * 7);
    r->contactPhone = QStringLiteral("+34 600 %1").arg(i, 6, 10, QLatin1Char('0'));
    r->channelType = i % 2 ? QStringLiteral("whatsapp") : QStringLiteral("line");
    r->timestamp = now - qint64(i) * 60000;
    return r;
}

QList<ContactsModelPtr> makeRows(int n) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QList<ContactsModelPtr> rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i)
        rows.append(makeRow(i, now));
    return rows;
}

// A list store with its active list filled, as after the first answer.
std::shared_ptr<ContactsController> storeWith(int n) {
    auto store = std::make_shared<ContactsController>(WorkspaceContext{});
    store->activeConversations().replace(makeRows(n));
    return store;
}

std::unique_ptr<ObservableListModel<ContactsModel>> bareModel(ObservableList<ContactsModel>& list) {
    return std::make_unique<ObservableListModel<ContactsModel>>(
        list, std::vector<ObservableListModel<ContactsModel>::Role>{
                  {Qt::DisplayRole, "name", [](const ContactsModel& r) {
                       return QVariant(r.recipientFullname.value_or(QString()));
                   }}});
}

// A row of the pane's height with the name and nothing else.
class NameOnlyDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {1, 64}; }
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        p->drawText(o.rect.adjusted(16, 0, -16, 0), Qt::AlignVCenter, i.data().toString());
    }
};

// The pane's widgets in stock Qt, laid out as the pane lays out its own.
class PlainPane : public QWidget {
public:
    explicit PlainPane(QAbstractItemModel* model) {
        setFixedWidth(ConversationListPane::kWidth);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);

        auto* head = new QWidget(this);
        auto* headColumn = new QVBoxLayout(head);
        headColumn->setContentsMargins(16, 14, 16, 10);
        headColumn->setSpacing(6);
        auto* titleRow = new QHBoxLayout;
        titleRow->addWidget(new QLabel(QStringLiteral("Conversations"), head), 1);
        titleRow->addWidget(new QPushButton(QStringLiteral("Archived"), head));
        headColumn->addLayout(titleRow);
        headColumn->addWidget(new QPushButton(QStringLiteral("Project"), head), 0, Qt::AlignLeft);
        column->addWidget(head);

        auto* line = new QWidget(this);
        line->setFixedHeight(1);
        line->setAutoFillBackground(true);
        column->addWidget(line);

        auto* search = new QLineEdit(this);
        search->setClearButtonEnabled(true);
        search->setPlaceholderText(QStringLiteral("Search"));
        auto* searchBox = new QHBoxLayout;
        searchBox->setContentsMargins(12, 10, 12, 6);
        searchBox->addWidget(search);
        column->addLayout(searchBox);

        auto* chips = new QWidget(this);
        chips->setFixedHeight(40);
        auto* chipRow = new QHBoxLayout(chips);
        chipRow->setContentsMargins(12, 4, 12, 4);
        for (const char* name : {"Mine", "Waiting", "Assigned", "Favourites"})
            chipRow->addWidget(new QPushButton(QString::fromLatin1(name), chips));
        column->addWidget(chips);

        list = new QListView(this);
        list->setFrameShape(QFrame::NoFrame);
        list->setUniformItemSizes(true);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setItemDelegate(new NameOnlyDelegate(list));
        list->setModel(model);
        column->addWidget(list, 1);
    }
    ~PlainPane() override { list->setModel(nullptr); }

    QListView* list = nullptr;
};

void settle(QWidget* viewport) {
    QCoreApplication::processEvents();
    viewport->repaint();
}

// The window is exposed only once events are processed: before that a repaint paints nothing.
void exposeAndPaint(QWidget* window) {
    QCoreApplication::processEvents();
    window->repaint();
}

void BM_ListPaneFirst(benchmark::State& state) {
    const auto store = storeWith(int(state.range(0)));
    for (auto _ : state) {
        auto pane = std::make_unique<ConversationListPane>(store, nullptr);
        pane->resize(ConversationListPane::kWidth, 800);
        pane->show();
        exposeAndPaint(pane.get());
        state.PauseTiming(); // its teardown is not its first paint
        pane.reset();
        state.ResumeTiming();
    }
}

void BM_ListPaneFirstFloor(benchmark::State& state) {
    const auto store = storeWith(int(state.range(0)));
    for (auto _ : state) {
        auto model = bareModel(store->activeConversations());
        auto bare = std::make_unique<PlainPane>(model.get());
        bare->resize(ConversationListPane::kWidth, 800);
        bare->show();
        exposeAndPaint(bare.get());
        state.PauseTiming();
        bare.reset();
        model.reset();
        state.ResumeTiming();
    }
}

void BM_ListPaneNewRow(benchmark::State& state) {
    const auto store = storeWith(int(state.range(0)));
    ConversationListPane pane(store, nullptr);
    pane.resize(ConversationListPane::kWidth, 800);
    pane.show();
    settle(pane.listView()->viewport());
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    int next = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto row = makeRow(next++, now);
        state.ResumeTiming();
        store->activeConversations().prependQuietly(std::move(row));
        store->activeConversations().refreshAt(0);
        settle(pane.listView()->viewport());
    }
}

void BM_ListPaneNewRowFloor(benchmark::State& state) {
    const auto store = storeWith(int(state.range(0)));
    ObservableList<ContactsModel>& list = store->activeConversations();
    const auto model = bareModel(list);
    QListView bare;
    bare.setUniformItemSizes(true);
    bare.setModel(model.get());
    bare.resize(ConversationListPane::kWidth, 800);
    bare.show();
    settle(bare.viewport());
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    int next = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto row = makeRow(next++, now);
        state.ResumeTiming();
        list.prependQuietly(std::move(row));
        list.refreshAt(0);
        settle(bare.viewport());
    }
    bare.setModel(nullptr);
}

BENCHMARK(BM_ListPaneFirst)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListPaneFirstFloor)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListPaneNewRow)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListPaneNewRowFloor)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
