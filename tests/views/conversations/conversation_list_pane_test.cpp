// The conversation list pane over the real list store: categories, search, archive,
// favourites, the areas it decides on, one incoming message, and its pictures.
#include "list_pane_fixture.h"

#include "kit/korva_avatar.h"
#include "theme/korva_colors.h"
#include "views/conversations/chip_strip.h"
#include "views/conversations/conversation_row_delegate.h"
#include "views/main/motion.h"
#include "views/main/pane_parts.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

namespace korva {
namespace {

using namespace test;
using Area = ConversationListPane::Area;

ContactsModelPtr named(const QString& recipient, const QString& name, const QString& text, qint64 ts) {
    auto r = row(recipient, ts);
    r->recipientFullname = name;
    r->lastMessageText = text; // as the server's rows come, normalised
    r->text = text;
    r->channelType = QStringLiteral("whatsapp");
    return r;
}

class ListPaneTest : public ListPaneFixture {};

// A message for a row further down moves that row to the top in one step, with its new text
// and unread count; the view is never reset for it.
TEST_F(ListPaneTest, OneIncomingMessageMovesItsRow) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    startWorkspace({named(QStringLiteral("c1"), QStringLiteral("Ann"), QStringLiteral("a"), now - 1000),
                    named(QStringLiteral("c2"), QStringLiteral("Bob"), QStringLiteral("b"), now - 2000),
                    named(QStringLiteral("c3"), QStringLiteral("Cem"), QStringLiteral("c"), now - 3000)});
    ASSERT_EQ(shown(), (QStringList{QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3")}));
    EXPECT_EQ(pane->area(), Area::rows);
    QSignalSpy reset(pane->model(), &QAbstractItemModel::modelReset);
    QSignalSpy moved(pane->model(), &QAbstractItemModel::rowsMoved);
    QSignalSpy inserted(pane->model(), &QAbstractItemModel::rowsInserted);

    message(QStringLiteral("c3"), QStringLiteral("where is my order"));
    QCoreApplication::processEvents();
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("c3"), QStringLiteral("c1"), QStringLiteral("c2")}));
    const QModelIndex top = pane->model()->index(0);
    EXPECT_EQ(top.data(ConversationListModel::PreviewRole).toString(), QStringLiteral("where is my order"));
    EXPECT_EQ(top.data(ConversationListModel::UnreadRole).toLongLong(), 1);

    message(QStringLiteral("new-customer"), QStringLiteral("hello"));
    QCoreApplication::processEvents();
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(shown().first(), QStringLiteral("new-customer"));

    // Selecting a row reports the very row object.
    QSignalSpy selected(pane.get(), &ConversationListPane::conversationSelected);
    const QRect second = pane->listView()->visualRect(pane->model()->index(1));
    QTest::mouseClick(pane->listView()->viewport(), Qt::LeftButton, {}, second.center() - QPoint(60, 0));
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).value<ContactsModelPtr>().get(), store->activeConversations().at(1).get());

    // From the keyboard: the arrow keys move, Enter chooses.
    pane->listView()->setFocus();
    pane->listView()->setCurrentIndex(pane->model()->index(0));
    QTest::keyClick(pane->listView(), Qt::Key_Down);
    QTest::keyClick(pane->listView(), Qt::Key_Return);
    ASSERT_EQ(selected.count(), 2);
    EXPECT_EQ(selected.at(1).at(0).value<ContactsModelPtr>().get(), store->activeConversations().at(1).get());
}

// The waiting tab over the request feed: every publication brings all requests again as new
// objects. The rows stay (no reset) and the keyboard's current row stays on its request;
// a request that is new comes in as one row.
TEST_F(ListPaneTest, FeedPublicationsKeepTheWaitingTabAndItsCurrentRow) {
    startWorkspace({});
    pane->selectCategory(DesktopConversationCategory::waiting);
    ASSERT_TRUE(feed->callbacks.onSnapshot);
    const auto publish = [&](const QStringList& ids) {
        QList<ContactsModelPtr> requests;
        for (const QString& id : ids) {
            auto r = row(id);
            r->recipientFullname = QStringLiteral("Customer ") + id;
            r->requestStatus = ContactsModel::kRequestWaiting;
            requests.append(r);
        }
        feed->callbacks.onSnapshot(requests);
        QCoreApplication::processEvents();
    };
    publish({QStringLiteral("w1"), QStringLiteral("w2"), QStringLiteral("w3")});
    ASSERT_EQ(shown(), (QStringList{QStringLiteral("w1"), QStringLiteral("w2"), QStringLiteral("w3")}));
    pane->listView()->setFocus();
    pane->listView()->setCurrentIndex(pane->model()->index(1));
    QSignalSpy reset(pane->model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(pane->model(), &QAbstractItemModel::rowsInserted);

    publish({QStringLiteral("w1"), QStringLiteral("w2"), QStringLiteral("w3")});
    publish({QStringLiteral("w0"), QStringLiteral("w1"), QStringLiteral("w2"), QStringLiteral("w3")});
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(inserted.count(), 1);
    ASSERT_EQ(shown(), (QStringList{QStringLiteral("w0"), QStringLiteral("w1"), QStringLiteral("w2"),
                                    QStringLiteral("w3")}));
    EXPECT_EQ(pane->listView()->currentIndex().data(ConversationListModel::RecipientRole).toString(),
              QStringLiteral("w2"));
    // The row chosen from the keyboard is the one published last.
    QSignalSpy selected(pane.get(), &ConversationListPane::conversationSelected);
    QTest::keyClick(pane->listView(), Qt::Key_Down);
    QTest::keyClick(pane->listView(), Qt::Key_Return);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).value<ContactsModelPtr>().get(), store->requests().at(3).get());
}

// The areas: loading without rows, rows, search with no match, empty categories.
TEST_F(ListPaneTest, AreasCategoriesAndSearch) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    startWorkspace({named(QStringLiteral("c1"), QStringLiteral("Ann Lee"), QStringLiteral("order 1"), now),
                    named(QStringLiteral("c2"), QStringLiteral("Bob"), QStringLiteral("thanks"), now)});
    EXPECT_EQ(pane->area(), Area::rows);
    auto* search = pane->findChild<QLineEdit*>(QStringLiteral("desktop_search_field"));
    ASSERT_EQ(search, pane->searchField());
    QTest::keyClicks(search, QStringLiteral("  ORDER "));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("c1")});
    search->clear();
    QTest::keyClicks(search, QStringLiteral("zzz"));
    EXPECT_EQ(pane->area(), Area::empty);
    EXPECT_EQ(pane->areaTitle(), QStringLiteral("No matching conversations"));
    search->clear();
    EXPECT_EQ(shown().size(), 2);

    // Waiting has no requests yet: the feed is still loading, so the skeleton stands.
    auto* waiting = pane->findChild<PaneButton*>(QStringLiteral("desktop_category_waiting"));
    ASSERT_TRUE(waiting);
    QTest::mouseClick(waiting, Qt::LeftButton);
    EXPECT_EQ(pane->category(), DesktopConversationCategory::waiting);
    EXPECT_TRUE(waiting->isChecked());
    EXPECT_EQ(pane->area(), store->requestsLoading() ? Area::skeleton : Area::empty);

    // Favourites reload at every choice of the chip; a failure shows only the failure.
    auto* favorites = pane->findChild<PaneButton*>(QStringLiteral("desktop_category_favorites"));
    const int before = api->favoriteCalls.count();
    QTest::mouseClick(favorites, Qt::LeftButton);
    QTest::mouseClick(favorites, Qt::LeftButton);
    EXPECT_EQ(api->favoriteCalls.count(), before + 2);
    api->favoriteCalls.calls.first()->resolve({}); // stale: ignored
    api->favoriteCalls.last()->fail(std::runtime_error("down"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(store->favoritesError());
    EXPECT_EQ(pane->area(), Area::failure);
    EXPECT_EQ(pane->areaTitle(), QStringLiteral("Could not load favorites"));
    for (const auto& c : api->favoriteCalls.pending())
        c->resolve({});

    // In my chats, the favourites failure stands as a banner above the rows.
    if (!store->favoritesError()) {
        QTest::mouseClick(favorites, Qt::LeftButton);
        api->favoriteCalls.last()->fail(std::runtime_error("down"));
        QCoreApplication::processEvents();
    }
    QTest::mouseClick(pane->findChild<PaneButton*>(QStringLiteral("desktop_category_mine")), Qt::LeftButton);
    EXPECT_EQ(pane->area(), Area::rows);
    EXPECT_TRUE(pane->favoritesBannerShown());
    for (auto* label : pane->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

// The parts of the list area made at their first need read in the language of the moment and
// follow a later switch: the failure page made in French reads in English after the switch, and
// the favourites banner made after it reads in English, in the failure's colour.
TEST_F(ListPaneTest, PartsMadeAtTheirFirstNeedFollowTheLanguage) {
    startWorkspace({named(QStringLiteral("c1"), QStringLiteral("Ann"), QStringLiteral("x"),
                          QDateTime::currentMSecsSinceEpoch())});
    const auto in = [](const char* tag, const char* key) {
        return AppTranslations::lookup(QString::fromLatin1(tag), QString::fromLatin1(key))
            .value_or(QString());
    };
    const auto switchTo = [&](const char* tag) {
        AppTranslations::setCurrentTag(QString::fromLatin1(tag));
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(pane.get(), &change);
    };
    const auto shownLabel = [&](const QString& text) -> QLabel* {
        for (auto* label : pane->findChildren<QLabel*>())
            if (label->isVisibleTo(pane.get()) && label->text() == text)
                return label;
        return nullptr;
    };
    ASSERT_NE(in("fr_FR", "retry"), in("en_US", "retry"));
    ASSERT_NE(in("fr_FR", "desktopFavoriteLoadFailed"), in("en_US", "desktopFavoriteLoadFailed"));

    switchTo("fr_FR");
    QTest::mouseClick(pane->findChild<PaneButton*>(QStringLiteral("desktop_category_favorites")),
                      Qt::LeftButton);
    api->favoriteCalls.last()->fail(std::runtime_error("down"));
    QCoreApplication::processEvents();
    ASSERT_EQ(pane->area(), Area::failure);
    auto* retry = pane->findChild<PaneButton*>(QStringLiteral("desktop_list_retry"));
    ASSERT_TRUE(retry);
    EXPECT_TRUE(retry->isVisibleTo(pane.get()));
    EXPECT_EQ(retry->text(), in("fr_FR", "retry"));
    EXPECT_TRUE(shownLabel(in("fr_FR", "desktopFavoriteLoadFailed")));

    switchTo("en_US");
    EXPECT_EQ(retry->text(), in("en_US", "retry"));
    EXPECT_TRUE(shownLabel(in("en_US", "desktopFavoriteLoadFailed")));

    QTest::mouseClick(pane->findChild<PaneButton*>(QStringLiteral("desktop_category_mine")), Qt::LeftButton);
    ASSERT_EQ(pane->area(), Area::rows);
    ASSERT_TRUE(pane->favoritesBannerShown());
    EXPECT_FALSE(retry->isVisibleTo(pane.get()));
    auto* bannerRetry = pane->findChild<PaneButton*>(QStringLiteral("desktop_favorites_banner_retry"));
    ASSERT_TRUE(bannerRetry);
    EXPECT_TRUE(bannerRetry->isVisibleTo(pane.get()));
    EXPECT_EQ(bannerRetry->text(), in("en_US", "retry"));
    QLabel* banner = shownLabel(in("en_US", "desktopFavoriteLoadFailed"));
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->palette().color(QPalette::WindowText), KorvaColors::of().danger);
    EXPECT_LT(banner->mapTo(pane.get(), QPoint()).y(), pane->listView()->mapTo(pane.get(), QPoint()).y())
        << "the banner stands above the rows";
}

// The archive: refreshed at each entry, no stars, and leaving returns to the chip chosen before.
TEST_F(ListPaneTest, ArchiveEntersRefreshesAndLeaves) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    auto active = named(QStringLiteral("c1"), QStringLiteral("Ann"), QStringLiteral("x"), now);
    startWorkspace({active});
    QTest::mouseClick(pane->findChild<PaneButton*>(QStringLiteral("desktop_category_assigned")),
                      Qt::LeftButton);
    auto* archive = pane->findChild<PaneButton*>(QStringLiteral("desktop_archived_toggle"));
    ASSERT_TRUE(archive);
    const int before = api->archivedCalls.count();
    QTest::mouseClick(archive, Qt::LeftButton);
    EXPECT_TRUE(pane->showsArchive());
    EXPECT_TRUE(archive->isChecked());
    ASSERT_EQ(api->archivedCalls.count(), before + 1);
    EXPECT_EQ(pane->area(), Area::skeleton);
    api->archivedCalls.last()->resolve(
        {named(QStringLiteral("old"), QStringLiteral("Old"), QStringLiteral("y"), now)});
    QCoreApplication::processEvents();
    EXPECT_EQ(pane->area(), Area::rows);
    EXPECT_EQ(shown(), QStringList{QStringLiteral("old")});
    EXPECT_TRUE(pane->starRectFor(QStringLiteral("old")).isEmpty()) << "no stars in the archive";

    QTest::mouseClick(archive, Qt::LeftButton);
    EXPECT_FALSE(pane->showsArchive());
    EXPECT_EQ(pane->category(), DesktopConversationCategory::assigned);
    EXPECT_EQ(api->archivedCalls.count(), before + 1) << "leaving refreshes nothing";
    QTest::mouseClick(archive, Qt::LeftButton);
    EXPECT_EQ(api->archivedCalls.count(), before + 2) << "each entry refreshes again";
    api->archivedCalls.last()->resolve({});
    QCoreApplication::processEvents();
    EXPECT_EQ(pane->area(), Area::empty);
    EXPECT_EQ(pane->areaTitle(), QStringLiteral("No archived conversations"));
}

// A star click toggles the favourite through the store without selecting the row.
TEST_F(ListPaneTest, StarClickTogglesFavorite) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    startWorkspace({named(QStringLiteral("c1"), QStringLiteral("Ann"), QStringLiteral("x"), now)});
    QSignalSpy selected(pane.get(), &ConversationListPane::conversationSelected);
    const QRect star = pane->starRectFor(QStringLiteral("c1"));
    ASSERT_FALSE(star.isEmpty());
    QSignalSpy toggled(pane->listView()->itemDelegate(), SIGNAL(favoriteToggled(QModelIndex)));
    QTest::mouseClick(pane->listView()->viewport(), Qt::LeftButton, {}, star.center());
    ASSERT_EQ(api->setFavoriteCalls.count(), 1);
    EXPECT_EQ(api->setFavoriteCalls.last()->args.value(1), QStringLiteral("true"));
    EXPECT_EQ(selected.count(), 0);
    EXPECT_TRUE(pane->model()->index(0).data(ConversationListModel::FavoriteBusyRole).toBool());
    api->setFavoriteCalls.last()->resolve({});
    for (const auto& c : api->favoriteCalls.pending())
        c->resolve({});
    QCoreApplication::processEvents();
    EXPECT_FALSE(pane->model()->index(0).data(ConversationListModel::FavoriteBusyRole).toBool());
}

// Pictures of a list of 50 conversations in both palettes; the pixels checked follow from
// the palette and the row layout.
TEST_F(ListPaneTest, Pictures) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QList<ContactsModelPtr> rows;
    for (int i = 0; i < 50; ++i) {
        auto r =
            named(QStringLiteral("c%1").arg(i), QStringLiteral("Customer %1").arg(i),
                  QStringLiteral("Message number %1 about an order").arg(i), now - i * 3600LL * 1000 * 5);
        if (i % 3 == 1)
            r->channelType = QStringLiteral("line");
        if (i == 2)
            r->localSendStatus = ContactsModel::kFailedSendStatus;
        rows.append(r);
    }
    startWorkspace(rows);
    for (int i = 0; i < 120; ++i)
        hub->unreadCounts()->increment(QStringLiteral("c0"));
    hub->unreadCounts()->increment(QStringLiteral("c1"));
    pane->setSelected(rows[1]);
    rows[3]->favorited = true;
    store->activeConversations().refresh();
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        usePalette(b);
        const QString path = savePicture(pane.get(), QStringLiteral("conversation-list-50"));
        QImage pic = QImage(path).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(pic.isNull());
        const KorvaColors& c = KorvaColors::of();
        QAbstractItemView* list = pane->listView();
        const auto at = [&](int row, QPoint p) {
            const QRect r = list->visualRect(pane->model()->index(row));
            return pic.pixel(list->viewport()->mapTo(pane.get(), r.topLeft() + p));
        };
        const auto layout = [&](int row) {
            const QModelIndex index = pane->model()->index(row);
            return ConversationRowDelegate::layoutFor(QRect(QPoint(), list->visualRect(index).size()), index);
        };
        EXPECT_TRUE(near(at(0, QPoint(4, 4)), c.background.rgba())) << "an unselected row";
        EXPECT_TRUE(near(at(1, QPoint(4, 4)), c.muted.rgba())) << "the selected row";
        EXPECT_TRUE(near(at(0, layout(0).unread.center() + QPoint(0, -6)), c.primary.rgba(), 8))
            << "the pill";
        EXPECT_FALSE(layout(0).unread.isEmpty());
        EXPECT_GT(layout(0).unread.width(), layout(1).unread.width()) << "\"99+\" is wider than \"1\"";
        EXPECT_TRUE(layout(3).unread.isEmpty());
        const QRect mark = layout(2).failedMark;
        ASSERT_FALSE(mark.isEmpty());
        EXPECT_TRUE(near(at(2, mark.center() + QPoint(-4, 0)), c.danger.rgba(), 10))
            << "the failed-send mark";
        // A favourite's star is filled, another's is an outline.
        ASSERT_FALSE(layout(3).star.isEmpty());
        EXPECT_TRUE(near(at(3, layout(3).star.center()), c.primary.rgba(), 12)) << "a filled star";
        EXPECT_TRUE(near(at(4, layout(4).star.center()), c.background.rgba(), 12)) << "an outlined star";
        // The avatar's fill, away from the letter.
        const QRect avatar = layout(0).avatar;
        EXPECT_TRUE(near(at(0, avatar.topLeft() + QPoint(18, 3)),
                         KorvaAvatar::colorFor(QStringLiteral("Customer 0"), c).rgba(), 12));
    }
}

// A line break in the last message reads as a space in the row's one-line preview: the row
// draws as one whose text has a space there, not as the two lines glued together.
TEST_F(ListPaneTest, APreviewsLineBreakReadsAsASpace) {
    const qint64 at = QDateTime::currentMSecsSinceEpoch() - 60 * 1000;
    startWorkspace(
        {named(QStringLiteral("broken"), QStringLiteral("Ann"), QStringLiteral("Line one\nLine two"), at),
         named(QStringLiteral("spaced"), QStringLiteral("Ann"), QStringLiteral("Line one Line two"), at),
         named(QStringLiteral("glued"), QStringLiteral("Ann"), QStringLiteral("Line oneLine two"), at)});
    ASSERT_EQ(pane->model()->rowCount(), 3);
    const QImage shot = pane->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const qreal dpr = shot.devicePixelRatio();
    QAbstractItemView* list = pane->listView();
    const auto previewOf = [&](const QString& recipient) {
        for (int i = 0; i < pane->model()->rowCount(); ++i) {
            const QModelIndex index = pane->model()->index(i);
            if (index.data(ConversationListModel::RecipientRole).toString() != recipient)
                continue;
            const QRect row = list->visualRect(index);
            const QRect preview =
                ConversationRowDelegate::layoutFor(QRect(QPoint(), row.size()), index).preview;
            const QRect inPane(list->viewport()->mapTo(pane.get(), row.topLeft() + preview.topLeft()),
                               preview.size());
            return std::make_pair(index.data(ConversationListModel::PreviewRole).toString(),
                                  shot.copy(QRect((QPointF(inPane.topLeft()) * dpr).toPoint(),
                                                  (QSizeF(inPane.size()) * dpr).toSize())));
        }
        ADD_FAILURE() << "no row " << recipient.toStdString();
        return std::make_pair(QString(), QImage());
    };
    const auto [brokenText, broken] = previewOf(QStringLiteral("broken"));
    const auto [spacedText, spaced] = previewOf(QStringLiteral("spaced"));
    const auto [gluedText, glued] = previewOf(QStringLiteral("glued"));
    EXPECT_EQ(brokenText, QStringLiteral("Line one Line two"));
    ASSERT_FALSE(broken.isNull());
    EXPECT_EQ(broken, spaced) << "the break draws as the space does";
    EXPECT_NE(broken, glued) << "not as the two lines run together";
    // Some ink at all: the pictures compared are the previews, not empty ground.
    const QRgb ground = KorvaColors::of().background.rgba();
    bool inked = false;
    for (int y = 0; y < spaced.height() && !inked; ++y)
        for (int x = 0; x < spaced.width() && !inked; ++x)
            inked = !near(spaced.pixel(x, y), ground, 40);
    EXPECT_TRUE(inked);
}

// A chip chosen on screen turns from its idle to its selected colours over 100 ms, linearly;
// the one it replaces goes the other way in the same time.
TEST_F(ListPaneTest, ChipsChangeTheirColoursOver100Milliseconds) {
    startWorkspace({named(QStringLiteral("c1"), QStringLiteral("Ann"), QStringLiteral("a"), 1)});
    auto* mine = pane->findChild<PaneButton*>(QStringLiteral("desktop_category_mine"));
    auto* waiting = pane->findChild<PaneButton*>(QStringLiteral("desktop_category_waiting"));
    ASSERT_TRUE(mine && waiting);
    ASSERT_EQ(mine->selectedMotion(), 1.0) << "the first look is set at once";
    ASSERT_EQ(waiting->selectedMotion(), 0.0);
    ManualClock clock;
    const KorvaColors& c = KorvaColors::of();
    // The fill beside the label's start, inside the pill's straight part.
    const auto fillOf = [](PaneButton* chip) {
        const QImage shot = chip->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const qreal dpr = shot.devicePixelRatio();
        return QColor(shot.pixel(int(chip->height() / 2 * dpr), int(3 * dpr)));
    };
    QTest::mouseClick(waiting, Qt::LeftButton);
    EXPECT_EQ(pane->category(), DesktopConversationCategory::waiting);
    clock.advance(50);
    EXPECT_GT(waiting->selectedMotion(), 0.3);
    EXPECT_LT(waiting->selectedMotion(), 0.7);
    EXPECT_GT(mine->selectedMotion(), 0.3);
    EXPECT_LT(mine->selectedMotion(), 0.7);
    const QColor halfway = fillOf(waiting);
    EXPECT_FALSE(near(halfway.rgba(), c.primary.rgba(), 8)) << std::hex << halfway.rgba();
    EXPECT_FALSE(near(halfway.rgba(), c.background.rgba(), 8)) << std::hex << halfway.rgba();
    clock.advance(60);
    EXPECT_EQ(waiting->selectedMotion(), 1.0);
    EXPECT_EQ(mine->selectedMotion(), 0.0);
    EXPECT_TRUE(near(fillOf(waiting).rgba(), c.primary.rgba(), 3)) << std::hex << fillOf(waiting).rgba();
    EXPECT_TRUE(near(fillOf(mine).rgba(), c.background.rgba(), 3)) << std::hex << fillOf(mine).rgba();

    // With animations off the change is immediate.
    MotionPolicy::setAnimationsDisabledForTesting(true);
    QTest::mouseClick(mine, Qt::LeftButton);
    EXPECT_EQ(mine->selectedMotion(), 1.0);
    EXPECT_EQ(waiting->selectedMotion(), 0.0);
    MotionPolicy::resetForTesting();
}

// Every category chip can be reached at the column's fixed width, in every language: the row
// scrolls, its ends fade and show an arrow while chips lie beyond them, and each chip comes
// whole into view, clear of the fades, by the arrows, the wheel, Tab, and by being chosen.
TEST_F(ListPaneTest, EveryCategoryChipCanBeReachedInEveryLanguage) {
    startWorkspace({});
    pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    auto* strip = pane->findChild<QScrollArea*>(QStringLiteral("desktop_category_strip"));
    ASSERT_TRUE(strip);
    auto* before = strip->findChild<QAbstractButton*>(QStringLiteral("chip_strip_before"));
    auto* after = strip->findChild<QAbstractButton*>(QStringLiteral("chip_strip_after"));
    ASSERT_TRUE(before && after);
    QList<PaneButton*> chips;
    for (const char* name : {"mine", "waiting", "assigned", "favorites"}) {
        chips.append(pane->findChild<PaneButton*>(QStringLiteral("desktop_category_") + QLatin1String(name)));
        ASSERT_TRUE(chips.last()) << name;
    }
    QScrollBar* bar = strip->horizontalScrollBar();
    const auto settle = [] {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    };
    const auto inStrip = [&](QWidget* w) { return QRect(w->mapTo(strip, QPoint()), w->size()); };
    // Whole inside the strip, and under neither end's fade.
    const auto wholeInView = [&](QWidget* chip) {
        QRect clear = strip->viewport()->geometry();
        if (before->isVisible())
            clear.setLeft(before->geometry().right() + 1);
        if (after->isVisible())
            clear.setRight(after->geometry().left() - 1);
        return clear.contains(inStrip(chip));
    };
    const auto wheel = [&](int notch) {
        const QPointF at = strip->viewport()->rect().center();
        QWheelEvent event(at, strip->viewport()->mapToGlobal(at), {}, QPoint(0, notch), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(strip->viewport(), &event);
        settle();
    };

    // Choosing favourites reloads them: answered, so no request outlives the test.
    const auto answerFavorites = [&] {
        for (const auto& c : api->favoriteCalls.pending())
            c->resolve({});
        settle();
    };

    QStringList overflowing;
    for (const QString& tag : AppTranslations::tags()) {
        SCOPED_TRACE(tag.toStdString());
        AppTranslations::setCurrentTag(tag);
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(pane.get(), &change);
        settle();
        pane->selectCategory(DesktopConversationCategory::mine);
        bar->setValue(0);
        settle();
        const bool overflows = inStrip(chips.last()).right() >= strip->viewport()->width();
        if (overflows)
            overflowing.append(tag);
        EXPECT_EQ(bar->maximum() > 0, overflows);
        EXPECT_FALSE(before->isVisible());
        EXPECT_EQ(after->isVisible(), overflows) << "an arrow tells that more chips follow";

        // The arrows: each press brings the next chip whole into view, up to the end and back.
        QSet<PaneButton*> seen;
        const auto note = [&] {
            for (PaneButton* chip : chips)
                if (wholeInView(chip))
                    seen.insert(chip);
        };
        note();
        for (int press = 0; press < 8 && after->isVisible(); ++press) {
            QTest::mouseClick(after, Qt::LeftButton);
            settle();
            note();
        }
        EXPECT_FALSE(after->isVisible());
        EXPECT_EQ(bar->value(), bar->maximum());
        EXPECT_TRUE(wholeInView(chips.last()));
        EXPECT_EQ(before->isVisible(), overflows);
        for (int press = 0; press < 8 && before->isVisible(); ++press) {
            QTest::mouseClick(before, Qt::LeftButton);
            settle();
            note();
        }
        EXPECT_EQ(bar->value(), 0);
        EXPECT_EQ(seen.size(), chips.size()) << "every chip was shown whole on the way";
        EXPECT_EQ(pane->category(), DesktopConversationCategory::mine) << "the arrows choose nothing";

        // A mouse wheel (turned vertically) scrolls the row both ways.
        for (int notch = 0; notch < 20 && bar->value() < bar->maximum(); ++notch)
            wheel(-120);
        EXPECT_EQ(bar->value(), bar->maximum());
        EXPECT_TRUE(wholeInView(chips.last()));
        for (int notch = 0; notch < 20 && bar->value() > 0; ++notch)
            wheel(120);
        EXPECT_EQ(bar->value(), 0);
        EXPECT_TRUE(wholeInView(chips.first()));

        // Tab from the search field goes through the chips, each scrolling whole into view.
        pane->searchField()->setFocus(Qt::TabFocusReason);
        for (PaneButton* chip : chips) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            settle();
            EXPECT_EQ(QApplication::focusWidget(), chip);
            EXPECT_TRUE(wholeInView(chip)) << chip->objectName().toStdString();
        }
        pane->searchField()->setFocus(Qt::OtherFocusReason);

        // A chosen chip is shown whole.
        bar->setValue(0);
        pane->selectCategory(DesktopConversationCategory::favorites);
        answerFavorites();
        EXPECT_TRUE(wholeInView(chips.last()));
    }
    EXPECT_TRUE(overflowing.contains(QStringLiteral("fr_FR")) &&
                overflowing.contains(QStringLiteral("es_ES")))
        << overflowing.join(QLatin1Char(' ')).toStdString();

    // The picture, in both palettes: at the start the end's arrow is drawn over the ground,
    // and the chosen last chip, scrolled in, shows its whole fill.
    AppTranslations::setCurrentTag(QStringLiteral("fr_FR"));
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(pane.get(), &change);
    MotionPolicy::setAnimationsDisabledForTesting(true); // the chosen chip's fill at once
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(b == Brightness::dark ? "dark" : "light");
        usePalette(b);
        const KorvaColors& c = KorvaColors::of();
        pane->selectCategory(DesktopConversationCategory::mine);
        bar->setValue(0);
        settle();
        ASSERT_TRUE(after->isVisible());
        QImage shot = QImage(savePicture(pane.get(), QStringLiteral("conversation-list-chips-start")))
                          .convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(shot.isNull());
        const QRect arrow(after->mapTo(pane.get(), QPoint()), after->size());
        // The arrow's circle at the outer side: its ring and chevron, on the ground.
        const QRect circle =
            static_cast<ChipStrip*>(strip)->arrowCircle(true).translated(strip->mapTo(pane.get(), QPoint()));
        EXPECT_TRUE(arrow.contains(circle));
        EXPECT_GE(countColor(shot, c.textSecondary.rgba(), circle, 60), 3) << "the chevron";
        EXPECT_GE(countColor(shot, c.border.rgba(), circle, 20), 8) << "the ring";
        EXPECT_TRUE(near(shot.pixel(circle.center() + QPoint(0, -7)), c.background.rgba(), 6))
            << "inside the ring: " << std::hex << shot.pixel(circle.center() + QPoint(0, -7));
        EXPECT_TRUE(near(shot.pixel(arrow.right() - 1, arrow.top() + 3), c.background.rgba(), 3))
            << "the fade's outer side is the ground";

        pane->selectCategory(DesktopConversationCategory::favorites);
        answerFavorites();
        shot = QImage(savePicture(pane.get(), QStringLiteral("conversation-list-chips-end")))
                   .convertToFormat(QImage::Format_ARGB32);
        const QRect last(chips.last()->mapTo(pane.get(), QPoint()), chips.last()->size());
        const int middle = last.center().y();
        EXPECT_TRUE(near(shot.pixel(last.left() + 4, middle), c.primary.rgba(), 8))
            << std::hex << shot.pixel(last.left() + 4, middle);
        EXPECT_TRUE(near(shot.pixel(last.right() - 4, middle), c.primary.rgba(), 8))
            << std::hex << shot.pixel(last.right() - 4, middle);
        EXPECT_TRUE(near(shot.pixel(last.right() + 4, middle), c.background.rgba(), 3))
            << "the ground beyond the chip";
        EXPECT_LE(last.right(), pane->width() - 1);
    }
    MotionPolicy::resetForTesting();
}

// The search field draws a frame in the border colour on both palettes, around its own
// ground.
TEST_F(ListPaneTest, TheSearchFieldHasItsFrameInBothPalettes) {
    startWorkspace({});
    QLineEdit* search = pane->searchField();
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        usePalette(brightness);
        SCOPED_TRACE(brightness == Brightness::dark ? "dark" : "light");
        const KorvaColors& c = KorvaColors::of();
        const QImage shot = pane->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const qreal dpr = shot.devicePixelRatio();
        const QRect field(search->mapTo(pane.get(), QPoint()), search->size());
        const auto at = [&](int x, int y) { return shot.pixel(int(x * dpr), int(y * dpr)); };
        const int middle = field.center().y();
        EXPECT_TRUE(near(at(field.left(), middle), c.border.rgba(), 6))
            << std::hex << at(field.left(), middle);
        EXPECT_TRUE(near(at(field.right(), middle), c.border.rgba(), 6))
            << std::hex << at(field.right(), middle);
        EXPECT_TRUE(near(at(field.center().x(), field.top()), c.border.rgba(), 6))
            << std::hex << at(field.center().x(), field.top());
        EXPECT_TRUE(near(at(field.left() + 4, middle), c.surface.rgba(), 6))
            << std::hex << at(field.left() + 4, middle);
    }
}

// The column's title fits beside the archive chip in every interface language: a longer one
// ("Conversaciones") takes a smaller font instead of being cut.
TEST_F(ListPaneTest, TheTitleIsNeverCutInAnyLanguage) {
    startWorkspace({});
    for (const QString& tag : AppTranslations::tags()) {
        SCOPED_TRACE(tag.toStdString());
        AppTranslations::setCurrentTag(tag);
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(pane.get(), &change);
        pane->layout()->activate();
        if (auto* head = pane->findChild<QWidget*>(QStringLiteral("desktop_list_head")))
            head->layout()->activate();
        PaneText* title = pane->title();
        EXPECT_EQ(title->text(), AppTranslations::tr(QStringLiteral("tabChats")));
        EXPECT_FALSE(title->isElided()) << title->width() << " for " << title->text().toStdString();
        EXPECT_GE(QFontInfo(title->shownFont()).pixelSize(), 13);
    }
}

} // namespace
} // namespace korva
