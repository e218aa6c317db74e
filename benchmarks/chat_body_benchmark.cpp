// The chat body with many messages, beside a bare list view with a trivial delegate over the
// same rows in the same run: the first layout and paint, one new message, a resize step (one
// that keeps the wrap width, one that changes it) and scrolling one page. Prints milliseconds
// (median of the repeated steps).
//   QT_QPA_PLATFORM=offscreen chat_body_benchmark [messages] [body|bare]
// (with a side named, only that side at that many messages: for a profiler)
#include "support/observable_list_model.h"
#include "utils/observable_list.h"
#include "views/chat/chat_body.h"
#include "views/chat/message_list_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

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

double ms(const std::function<void()>& step) {
    QElapsedTimer t;
    t.start();
    step();
    return double(t.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Figures {
    double first = 0, newMessage = 0, newLayoutOnly = 0, resizeKeep = 0, resizeWrap = 0, page = 0;
};

// One view over n rows: how long each step takes until the view is laid out and painted.
Figures measure(int n, bool body) {
    ObservableList<MessageModel> list;
    QList<MessageModelPtr> rows;
    for (int i = 0; i < n; ++i)
        rows.append(makeMessage(i));
    list.replace(rows);
    ObservableListModel<MessageModel> model(list, {{Qt::DisplayRole, "text", [](const MessageModel& m) {
                                                        return QVariant(m.text.value_or(QString()));
                                                    }}});

    QWidget window;
    window.resize(900, 800);
    ChatBody* chat = nullptr;
    QListView* view = nullptr;
    TrivialDelegate trivial;
    if (body) {
        chat = new ChatBody(&window);
        chat->setGeometry(window.rect());
        view = chat->listView();
    } else {
        view = new QListView(&window);
        view->setGeometry(window.rect());
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->setItemDelegate(&trivial);
    }
    window.show();
    QCoreApplication::processEvents();
    const auto settle = [&] {
        if (chat)
            chat->listView()->settleLayout();
        QCoreApplication::processEvents();
        view->viewport()->repaint();
    };

    Figures f;
    f.first = ms([&] {
        if (chat) {
            chat->setMessages(&model, [&list](int row) { return list.at(row); });
            chat->setViewer({kAgent, QStringLiteral("Agent"), QStringLiteral("Maria Lopez")});
        } else {
            view->setModel(&model);
            view->scrollToBottom();
        }
        settle();
    });

    std::vector<double> added, keep, wrap, page, layoutOnly;
    for (int i = 0; i < 11; ++i)
        layoutOnly.push_back(ms([&] {
            list.prepend(makeMessage(-100 - i));
            if (chat)
                chat->listView()->settleLayout();
            else
                QCoreApplication::processEvents();
        }));
    settle();
    for (int i = 0; i < 21; ++i)
        added.push_back(ms([&] {
            list.prepend(makeMessage(-1 - i));
            settle();
        }));
    for (int i = 0; i < 11; ++i) {
        keep.push_back(ms([&] {
            window.resize(900 + (i % 2) * 20, 800);
            if (chat)
                chat->resize(window.size());
            else
                view->resize(window.size());
            settle();
        }));
    }
    for (int i = 0; i < 5; ++i) {
        wrap.push_back(ms([&] {
            window.resize(560 + (i % 2) * 40, 800);
            if (chat)
                chat->resize(window.size());
            else
                view->resize(window.size());
            settle();
        }));
    }
    for (int i = 0; i < 21; ++i)
        page.push_back(ms([&] {
            QScrollBar* bar = view->verticalScrollBar();
            bar->setValue(bar->value() - view->viewport()->height());
            settle();
        }));
    f.newMessage = median(added);
    f.newLayoutOnly = median(layoutOnly);
    f.resizeKeep = median(keep);
    f.resizeWrap = median(wrap);
    f.page = median(page);
    if (!chat)
        view->setModel(nullptr);
    return f;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10'000;
    if (argc > 2) {
        const bool body = std::strcmp(argv[2], "body") == 0;
        const Figures f = measure(n, body);
        std::printf(
            "%d rows, %s: first %.2f ms, new message %.2f ms (layout %.2f ms), resize %.2f / %.2f ms, "
            "page %.2f ms\n",
            n, body ? "chat body" : "bare list", f.first, f.newMessage, f.newLayoutOnly, f.resizeKeep,
            f.resizeWrap, f.page);
        return 0;
    }
    for (int rows : {1'000, n}) {
        const Figures bare = measure(rows, false);
        const Figures chat = measure(rows, true);
        std::printf("%d rows            chat body   bare list   ratio\n", rows);
        const auto line = [](const char* name, double a, double b) {
            std::printf("  %-18s %8.2f ms %8.2f ms %6.2fx\n", name, a, b, b > 0 ? a / b : 0.0);
        };
        line("first layout+paint", chat.first, bare.first);
        line("one new message", chat.newMessage, bare.newMessage);
        line("  (its layout alone)", chat.newLayoutOnly, bare.newLayoutOnly);
        line("resize, same wrap", chat.resizeKeep, bare.resizeKeep);
        line("resize, new wrap", chat.resizeWrap, bare.resizeWrap);
        line("scroll one page", chat.page, bare.page);
    }
    return 0;
}
