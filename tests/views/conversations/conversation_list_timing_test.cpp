// Timing of the list pane with 10,000 conversations over the real store, beside a bare
// QListView over the same rows in the same run: the first layout and paint, one incoming
// message moving its row to the top, and one keystroke in the search. Prints the figures; the
// bounds checked are loose (a slow shared machine), to catch a cost that grows with the list.
#include "list_pane_fixture.h"

#include "support/observable_list_model.h"
#include "views/conversations/conversation_row_delegate.h"
#include "views/conversations/conversation_search_model.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace korva {
namespace {

using namespace test;

constexpr int kRows = 10000;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double msSince(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

class ListPaneTiming : public ListPaneFixture {};

TEST_F(ListPaneTiming, TenThousandRows) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QList<ContactsModelPtr> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        auto r = row(QStringLiteral("c%1").arg(i), now - qint64(i) * 60000);
        r->recipientFullname = QStringLiteral("Customer %1").arg(i);
        r->text = QStringLiteral("Message %1 about order %2").arg(i).arg(i * 7);
        r->contactPhone = QStringLiteral("+34 600 %1").arg(i, 6, 10, QLatin1Char('0'));
        r->channelType = i % 2 ? QStringLiteral("whatsapp") : QStringLiteral("line");
        rows.append(r);
    }
    startWorkspace(rows);
    ASSERT_EQ(store->activeConversations().count(), kRows);
    pane.reset(); // measured below, built over the rows already held

    std::vector<double> paneFirst, listFirst, bareFirst;
    for (int round = 0; round < 5; ++round) {
        {
            // The pane's list alone: its model over the store's category, the painted rows.
            QElapsedTimer t;
            t.start();
            ConversationListModel model;
            auto s = store;
            model.setSource([s] { return s->conversationsFor(DesktopConversationCategory::mine); },
                            {&s->activeConversations()});
            model.setUnreadCounts(hub->unreadCounts());
            ConversationSearchModel shown(&model);
            ConversationRowDelegate delegate;
            UniformListView list;
            list.setModel(&shown);
            list.setItemDelegate(&delegate);
            list.resize(ConversationListPane::kWidth, 800);
            list.show();
            list.repaint();
            list.viewport()->repaint();
            listFirst.push_back(msSince(t));
        }
        {
            QElapsedTimer t;
            t.start();
            ConversationListPane p(store, hub);
            p.resize(ConversationListPane::kWidth, 800);
            p.show();
            p.repaint();
            p.listView()->viewport()->repaint();
            paneFirst.push_back(msSince(t));
            EXPECT_EQ(p.model()->rowCount(), kRows);
        }
        {
            QElapsedTimer t;
            t.start();
            ObservableListModel<ContactsModel> model(
                store->activeConversations(), {{Qt::DisplayRole, "name", [](const ContactsModel& r) {
                                                    return QVariant(r.recipientFullname.value_or(QString()));
                                                }}});
            QListView bare;
            bare.setUniformItemSizes(true);
            bare.setModel(&model);
            bare.resize(ConversationListPane::kWidth, 800);
            bare.show();
            bare.repaint();
            bare.viewport()->repaint();
            bareFirst.push_back(msSince(t));
        }
    }

    // One incoming message for a row far down, until the view has repainted.
    const auto deliverMoves = [&](QWidget* viewport, int first) {
        std::vector<double> times;
        for (int i = 0; i < 40; ++i) {
            const QString recipient = QStringLiteral("c%1").arg(first + i * 97);
            QElapsedTimer t;
            t.start();
            message(recipient, QStringLiteral("new %1").arg(i));
            QCoreApplication::processEvents();
            viewport->repaint();
            times.push_back(msSince(t));
        }
        return times;
    };
    std::vector<double> bareMove, paneMove;
    {
        ObservableListModel<ContactsModel> model(
            store->activeConversations(), {{Qt::DisplayRole, "name", [](const ContactsModel& r) {
                                                return QVariant(r.recipientFullname.value_or(QString()));
                                            }}});
        QListView bare;
        bare.setUniformItemSizes(true);
        bare.setModel(&model);
        bare.resize(ConversationListPane::kWidth, 800);
        bare.show();
        // The window's first exposure paints it whole: not part of a moved row.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bare));
        QCoreApplication::processEvents();
        bare.viewport()->repaint();
        bareMove = deliverMoves(bare.viewport(), 3000);
    }
    ConversationListPane p(store, hub);
    p.resize(ConversationListPane::kWidth, 800);
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    QCoreApplication::processEvents();
    p.listView()->viewport()->repaint();
    QSignalSpy reset(p.model(), &QAbstractItemModel::modelReset);
    paneMove = deliverMoves(p.listView()->viewport(), 6000);
    for (double v : paneMove) {
        std::printf("%.2f ", v);
    }
    std::printf("\n");
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(p.model()->index(0).data(ConversationListModel::PreviewRole).toString(),
              QStringLiteral("new 39"));

    // Keystrokes in the search: "Customer 12" narrows step by step.
    std::vector<double> paneKeys, bareKeys;
    const QString typed = QStringLiteral("ustomer 12");
    for (const QChar ch : typed) {
        QElapsedTimer t;
        t.start();
        QTest::keyClick(p.searchField(), ch.toLatin1());
        p.listView()->viewport()->repaint();
        paneKeys.push_back(msSince(t));
    }
    EXPECT_GT(p.model()->rowCount(), 0);
    EXPECT_LT(p.model()->rowCount(), 200);
    {
        ObservableListModel<ContactsModel> model(
            store->activeConversations(), {{Qt::DisplayRole, "name", [](const ContactsModel& r) {
                                                return QVariant(r.recipientFullname.value_or(QString()));
                                            }}});
        QSortFilterProxyModel proxy;
        proxy.setSourceModel(&model);
        proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
        QListView bare;
        bare.setUniformItemSizes(true);
        bare.setModel(&proxy);
        bare.resize(ConversationListPane::kWidth, 800);
        bare.show();
        bare.viewport()->repaint();
        QString so_far;
        for (const QChar ch : typed) {
            so_far.append(ch);
            QElapsedTimer t;
            t.start();
            proxy.setFilterFixedString(so_far);
            bare.viewport()->repaint();
            bareKeys.push_back(msSince(t));
        }
    }

    std::printf(
        "[timing] %d rows: first layout+paint: whole pane %.2f ms, its list alone %.2f ms, bare QListView "
        "%.2f ms (list %.2fx)\n",
        kRows, median(paneFirst), median(listFirst), median(bareFirst),
        median(listFirst) / std::max(0.001, median(bareFirst)));
    std::printf("[timing] one incoming message (store + view): pane median %.3f ms worst %.3f ms; bare "
                "median %.3f ms\n",
                median(paneMove), *std::max_element(paneMove.begin(), paneMove.end()), median(bareMove));
    std::printf("[timing] search keystroke: pane median %.2f ms worst %.2f ms; bare proxy median %.2f ms\n",
                median(paneKeys), *std::max_element(paneKeys.begin(), paneKeys.end()), median(bareKeys));
    // Loose bounds: costs that grow with the list would break them by far.
    EXPECT_LT(median(paneMove), 30.0);
    EXPECT_LT(median(paneKeys), 100.0);
    // The best run of each: a busy machine stretches single runs, not the cost of the work.
    EXPECT_LT(*std::min_element(paneFirst.begin(), paneFirst.end()),
              20 * std::max(1.0, *std::min_element(bareFirst.begin(), bareFirst.end())));
}

} // namespace
} // namespace korva
