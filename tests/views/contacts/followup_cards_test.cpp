// The follow-up to-do and timeline cards offscreen, over persistences whose answers the
// tests release by hand, with animations on a hand-driven clock.
#include "followup_fakes.h"
#include "kit/widget_test_support.h"
#include "storage/followup_file.h"
#include "support/ci.h"
#include "support/small_disk.h"
#include "views/contacts/followup_timeline_card.h"
#include "views/contacts/followup_todo_card.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

using namespace korva;
using namespace korva::test;

namespace {

const QString kUser = QStringLiteral("im-user-1");
const QString kTodoKey = QStringLiteral("todo_im-user-1_req-1");
const QString kStageKey = QStringLiteral("stage_im-user-1_req-1");

class FollowupCardTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        clock = std::make_unique<ManualClock>();
        state = std::make_shared<FakeFollowupState>();
        FollowupTodoCard::setPersistenceFactoryForTesting(
            [s = state] { return std::make_shared<FakeTodoPersistence>(s); });
        FollowupTimelineCard::setPersistenceFactoryForTesting(
            [s = state] { return std::make_shared<FakeStagePersistence>(s); });
    }
    void TearDown() override {
        FollowupTodoCard::setPersistenceFactoryForTesting({});
        FollowupTimelineCard::setPersistenceFactoryForTesting({});
        // Calls still pending end now, so no coroutine waits past the test.
        for (const auto& c : state->calls)
            c->done->finish();
        clock.reset();
        WidgetTest::TearDown();
    }
    std::unique_ptr<ManualClock> clock;
    std::shared_ptr<FakeFollowupState> state;
};

QStringList keys(std::initializer_list<const char*> names) {
    QStringList out;
    for (const char* n : names)
        out.append(QString::fromLatin1(n));
    return out;
}

} // namespace

// What is stored is shown with only the four task keys, each once, in the stored order.
TEST_F(FollowupCardTest, TodoLoadKeepsKnownKeysOnceInOrder) {
    struct Case {
        QStringList stored;
        QStringList shown;
    };
    const Case cases[] = {
        {keys({"followupTodo2", "junk", "followupTodo2"}), keys({"followupTodo2"})},
        {keys({"followupTodo4", "followupTodo1"}), keys({"followupTodo4", "followupTodo1"})},
        {{}, {}},
        {keys({"FollowupTodo1", "followupTodo5"}), {}},
    };
    for (const Case& c : cases) {
        state->todos[kTodoKey] = c.stored;
        FollowupTodoCard card(QStringLiteral("req-1"), kUser);
        EXPECT_FALSE(card.isLoading());
        EXPECT_EQ(card.doneKeys(), c.shown) << c.stored.join(',').toStdString();
        EXPECT_EQ(card.shownCount(), c.shown.size());
        EXPECT_EQ(card.counterLabel()->text(), QString::number(c.shown.size()) + QStringLiteral("/4"));
    }
    // The next change stores only known keys.
    state->todos[kTodoKey] = keys({"followupTodo2", "junk", "followupTodo2"});
    FollowupTodoCard card(QStringLiteral("req-1"), kUser);
    card.toggle(QStringLiteral("followupTodo3"));
    ASSERT_EQ(state->writes().size(), 1);
    EXPECT_EQ(state->writes().at(0)->keys, keys({"followupTodo2", "followupTodo3"}));
}

// A tick is stored first and shown after; taps meanwhile are refused; then the counter runs
// from the old count to the new one over 350 ms.
TEST_F(FollowupCardTest, TodoWritesBeforeItShows) {
    state->todos[kTodoKey] = keys({"followupTodo1", "followupTodo2"});
    FollowupTodoCard card(QStringLiteral("req-1"), kUser);
    card.resize(360, 300);
    card.show();
    card.rowButton(2)->click();
    ASSERT_EQ(state->writes().size(), 1);
    EXPECT_EQ(state->writes().at(0)->key, kTodoKey);
    EXPECT_EQ(state->writes().at(0)->keys, keys({"followupTodo1", "followupTodo2", "followupTodo3"}));
    // Nothing shown yet, and every row refuses taps while the write is under way.
    EXPECT_TRUE(card.isSaving());
    EXPECT_EQ(card.doneKeys(), keys({"followupTodo1", "followupTodo2"}));
    EXPECT_EQ(card.counterLabel()->text(), QStringLiteral("2/4"));
    EXPECT_FALSE(card.rowButton(3)->isEnabled());
    card.toggle(QStringLiteral("followupTodo4"));
    EXPECT_EQ(state->writes().size(), 1);

    state->finish(state->writes().at(0));
    clock->advance(0);
    EXPECT_FALSE(card.isSaving());
    EXPECT_EQ(card.doneKeys(), keys({"followupTodo1", "followupTodo2", "followupTodo3"}));
    EXPECT_EQ(card.shownCount(), 2); // the count animation starts at the old count
    clock->advance(FollowupTodoCard::kAnimationMs + 20);
    EXPECT_EQ(card.shownCount(), 3);
    EXPECT_EQ(card.counterLabel()->text(), QStringLiteral("3/4"));
    EXPECT_DOUBLE_EQ(card.ringProgress(), 0.75);
    EXPECT_EQ(card.backgroundColor(), KorvaColors::of().accentSoft);
}

// A failed write keeps the boxes, shows the error, and retry asks for the same change.
TEST_F(FollowupCardTest, TodoFailedWriteRetriesTheSameChange) {
    FollowupTodoCard card(QStringLiteral("req-1"), kUser);
    card.toggle(QStringLiteral("followupTodo2"));
    state->finish(state->writes().at(0), /*fail=*/true);
    clock->advance(0);
    EXPECT_EQ(card.failedKey(), QStringLiteral("followupTodo2"));
    EXPECT_TRUE(card.doneKeys().isEmpty());
    EXPECT_TRUE(card.showsError());
    card.retry();
    ASSERT_EQ(state->writes().size(), 2);
    EXPECT_EQ(state->writes().at(1)->keys, keys({"followupTodo2"}));
    state->finish(state->writes().at(1));
    clock->advance(0);
    EXPECT_EQ(card.doneKeys(), keys({"followupTodo2"}));
    EXPECT_FALSE(card.showsError());
}

// A result of the previous contact's write changes nothing once another contact is shown;
// without a key nothing can be ticked and no retry is offered.
TEST_F(FollowupCardTest, TodoIdentityChangeDropsPendingResultAndNoKeyRefusesTaps) {
    state->todos[QStringLiteral("todo_im-user-1_req-2")] = keys({"followupTodo4"});
    FollowupTodoCard card(QStringLiteral("req-1"), kUser);
    card.toggle(QStringLiteral("followupTodo1"));
    card.setIdentity(QStringLiteral("req-2"), kUser);
    EXPECT_EQ(card.doneKeys(), keys({"followupTodo4"}));
    state->finish(state->writes().at(0));
    clock->advance(FollowupTodoCard::kAnimationMs);
    EXPECT_EQ(card.doneKeys(), keys({"followupTodo4"}));
    EXPECT_FALSE(card.isSaving());

    card.setIdentity(QStringLiteral("req-2"), QStringLiteral("  "));
    EXPECT_FALSE(card.storageKey().has_value());
    EXPECT_TRUE(card.showsError());
    EXPECT_FALSE(card.acceptsTaps());
    card.toggle(QStringLiteral("followupTodo1"));
    EXPECT_EQ(state->writes().size(), 1);
    EXPECT_FALSE(card.retryButton()->isVisibleTo(&card));
}

// Both cards: an unreadable record shows the error and takes no change; retry loads again;
// a refresh whose read fails makes the record unreadable again, and the next refresh loads
// it anew.
TEST_F(FollowupCardTest, UnreadableRecordsAreMendedByRetryOrRefresh) {
    const auto check = [&](auto& card, const QString& key, auto store, auto shown, auto tryChange) {
        const auto reads = [&] {
            return std::count_if(state->calls.begin(), state->calls.end(),
                                 [&](const auto& call) { return !call->isWrite && call->key == key; });
        };
        clock->advance(0);
        ASSERT_EQ(reads(), 1);
        EXPECT_TRUE(card.loadFailed());
        EXPECT_TRUE(card.showsError());
        tryChange(card);
        EXPECT_TRUE(state->writes().isEmpty());

        state->failingReads.clear();
        store();
        card.retry();
        clock->advance(0);
        EXPECT_EQ(reads(), 2);
        EXPECT_FALSE(card.loadFailed());
        EXPECT_FALSE(card.showsError());
        EXPECT_TRUE(shown(card));

        state->failingReads.insert(key);
        card.refresh();
        clock->advance(0);
        EXPECT_EQ(reads(), 3);
        EXPECT_TRUE(card.loadFailed());
        tryChange(card);
        EXPECT_TRUE(state->writes().isEmpty());

        state->failingReads.clear();
        card.refresh();
        clock->advance(0);
        EXPECT_EQ(reads(), 4);
        EXPECT_FALSE(card.loadFailed());
        EXPECT_TRUE(shown(card));
    };
    {
        SCOPED_TRACE("to-do");
        state->failingReads.insert(kTodoKey);
        FollowupTodoCard card(QStringLiteral("req-1"), kUser);
        check(
            card, kTodoKey, [&] { state->todos[kTodoKey] = keys({"followupTodo3"}); },
            [](FollowupTodoCard& c) { return c.doneKeys() == keys({"followupTodo3"}); },
            [](FollowupTodoCard& c) { c.toggle(QStringLiteral("followupTodo1")); });
    }
    state->calls.clear();
    {
        SCOPED_TRACE("timeline");
        state->failingReads.insert(kStageKey);
        FollowupTimelineCard card(QStringLiteral("req-1"), kUser);
        card.resize(400, 170);
        card.layoutFor(400);
        check(
            card, kStageKey, [&] { state->stages[kStageKey] = 1; },
            [](FollowupTimelineCard& c) { return c.stage() == 1; },
            [](FollowupTimelineCard& c) {
                c.onDragStart();
                EXPECT_FALSE(c.isDragging());
            });
    }
}

// A card shown again reads its record again: another card of the same contact may have
// changed it meanwhile (the contacts page under the editor drawer).
TEST_F(FollowupCardTest, CardsShownAgainShowWhatIsStoredNow) {
    QWidget section;
    section.resize(420, 520);
    auto* todo = new FollowupTodoCard(QStringLiteral("req-1"), kUser, &section);
    todo->setGeometry(0, 0, 400, 300);
    auto* timeline = new FollowupTimelineCard(QStringLiteral("req-1"), kUser, &section);
    timeline->setGeometry(0, 310, 400, 170);
    section.show();
    clock->advance(0);
    const auto readsOf = [&](const QString& key) {
        return std::count_if(state->calls.begin(), state->calls.end(),
                             [&](const auto& call) { return !call->isWrite && call->key == key; });
    };
    ASSERT_EQ(readsOf(kTodoKey), 1);
    ASSERT_EQ(readsOf(kStageKey), 1);
    section.hide();
    state->todos[kTodoKey] = keys({"followupTodo4"});
    state->stages[kStageKey] = 2;
    section.show();
    clock->advance(0);
    EXPECT_EQ(readsOf(kTodoKey), 2);
    EXPECT_EQ(readsOf(kStageKey), 2);
    EXPECT_EQ(todo->doneKeys(), keys({"followupTodo4"}));
    EXPECT_EQ(todo->counterLabel()->text(), QStringLiteral("1/4"));
    EXPECT_EQ(timeline->stage(), 2);
    EXPECT_FALSE(todo->isLoading());
    EXPECT_FALSE(timeline->isLoading());
}

// Shown count: rounded half away from zero along the way.
TEST(FollowupTodoCount, InterpolatesAndRoundsHalfAway) {
    struct Case {
        int from, to;
        double t;
        int shown;
    };
    const Case cases[] = {{2, 3, 0.0, 2},  {2, 3, 0.49, 2}, {2, 3, 0.5, 3}, {3, 2, 0.5, 3},
                          {3, 2, 0.51, 2}, {0, 4, 0.3, 1},  {1, 0, 1.0, 0}, {4, 0, 0.625, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(FollowupTodoCard::interpolatedCount(c.from, c.to, c.t), c.shown) << c.from << c.to << c.t;
}

// The ring: track all round, the accent arc from 12 o'clock clockwise over the progress.
TEST(FollowupTodoRing, PaintsTheArcClockwiseFromTheTop) {
    const QColor track(0xD0, 0xD0, 0xD0);
    const QColor accent(0xE0, 0x40, 0x10);
    const auto ringAt = [&](double progress) {
        QImage image(60, 60, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        FollowupTodoCard::paintRing(p, QRectF(0, 0, 60, 60), progress, 6, track, accent);
        return image;
    };
    // Points on the circle (radius 27 round the centre) by clock angle from the top.
    const auto at = [](const QImage& img, double degrees) {
        const double a = qDegreesToRadians(degrees);
        return img.pixel(int(std::lround(30 + 27 * std::sin(a))), int(std::lround(30 - 27 * std::cos(a))));
    };
    struct Case {
        double progress;
        double degrees;
        bool accentThere;
    };
    const Case cases[] = {{0, 45, false},    {0, 180, false},    {0.5, 45, true},
                          {0.5, 135, true},  {0.5, 225, false},  {0.5, 315, false},
                          {0.75, 225, true}, {0.75, 315, false}, {1.0, 315, true}};
    for (const Case& c : cases) {
        const QImage img = ringAt(c.progress);
        EXPECT_TRUE(near(at(img, c.degrees), (c.accentThere ? accent : track).rgba(), 8))
            << c.progress << " at " << c.degrees << " is " << std::hex << at(img, c.degrees);
    }
    // The centre stays clear.
    EXPECT_EQ(ringAt(0.75).pixel(30, 30), QColor(Qt::white).rgba());
}

// Geometry: the gap narrows below 220, four slots share the rest.
TEST_F(FollowupCardTest, TimelineGeometry) {
    EXPECT_DOUBLE_EQ(FollowupTimelineCard::gapFor(219.9), 4.0);
    EXPECT_DOUBLE_EQ(FollowupTimelineCard::gapFor(220), LayoutScale::instance().w(12));
    EXPECT_DOUBLE_EQ(FollowupTimelineCard::slotWidthFor(200), (200 - 12) / 4.0);
    const double gap = FollowupTimelineCard::gapFor(400);
    const double slot = FollowupTimelineCard::slotWidthFor(400);
    EXPECT_DOUBLE_EQ(FollowupTimelineCard::slotCenter(2, slot, gap).x(), slot * 2 + gap * 2 + slot / 2);
    EXPECT_DOUBLE_EQ(FollowupTimelineCard::slotCenter(0, slot, gap).y(), LayoutScale::instance().h(22));
}

// Release: at most 24 from the next slot's centre snaps; anything else springs back.
TEST_F(FollowupCardTest, TimelineSnapThreshold) {
    const double gap = 12;
    const double slot = 80;
    const QPointF step =
        FollowupTimelineCard::slotCenter(1, slot, gap) - FollowupTimelineCard::slotCenter(0, slot, gap);
    struct Case {
        int stage;
        QPointF offset;
        bool snaps;
    };
    const Case cases[] = {
        {0, step, true},
        {0, step - QPointF(24, 0), true},
        {0, step + QPointF(0, 24), true},
        {0, step - QPointF(24.01, 0), false},
        {0, step + QPointF(0, -24.01), false},
        {0, step * 2, false}, // two slots ahead
        {0, QPointF(), false},
        {2, step + QPointF(10, 10), true},
        {3, step, false}, // nothing after Deal
    };
    for (const Case& c : cases)
        EXPECT_EQ(FollowupTimelineCard::releaseSnaps(c.stage, c.offset, slot, gap), c.snaps)
            << c.stage << " " << c.offset.x() << "," << c.offset.y();
    EXPECT_FALSE(FollowupTimelineCard::releaseSnaps(0, step, 0, gap));
}

// Stored stages outside 0..3 are shown at the nearest end.
TEST_F(FollowupCardTest, TimelineClampsStoredStage) {
    const std::pair<qint64, int> cases[] = {{5, 3}, {-1, 0}, {2, 2}, {9, 3}, {0, 0}};
    for (const auto& [stored, shown] : cases) {
        EXPECT_EQ(FollowupTimelineCard::clampStage(stored), shown);
        state->stages[kStageKey] = stored;
        FollowupTimelineCard card(QStringLiteral("req-1"), kUser);
        EXPECT_EQ(card.stage(), shown) << stored;
    }
}

// A drag onto the next slot stores the stage, then the track pauses 60 ms and draws itself
// for 400 ms; no drag starts while storing, pausing or drawing.
TEST_F(FollowupCardTest, TimelineDragStoresThenDrawsAndRefusesDragsMeanwhile) {
    FollowupTimelineCard card(QStringLiteral("req-1"), kUser);
    card.resize(400, 200);
    card.show();
    clock->advance(0);
    ASSERT_GT(card.slotWidth(), 0);
    const QPointF step = FollowupTimelineCard::slotCenter(1, card.slotWidth(), card.gap()) -
                         FollowupTimelineCard::slotCenter(0, card.slotWidth(), card.gap());
    card.onDragStart();
    ASSERT_TRUE(card.isDragging());
    card.onDragUpdate(step * 0.5);
    card.onDragUpdate(step * 0.5 - QPointF(20, 0));
    card.onDragEnd();
    ASSERT_EQ(state->writes().size(), 1);
    EXPECT_EQ(state->writes().at(0)->stage, 1);
    EXPECT_TRUE(card.isSaving());
    EXPECT_EQ(card.stage(), 0);
    const auto refused = [&](const char* when) {
        card.onDragStart();
        EXPECT_FALSE(card.isDragging()) << when;
        card.onDragEnd();
    };
    refused("while storing");
    state->finish(state->writes().at(0));
    clock->advance(FollowupTimelineCard::kSettleMs + 8);
    EXPECT_EQ(card.stage(), 1);
    EXPECT_DOUBLE_EQ(card.drawProgress(), 0.0); // the track is cleared
    refused("during the pause");
    clock->advance(FollowupTimelineCard::kDrawPauseMs + 4);
    EXPECT_FALSE(card.isSaving());
    clock->advance(100);
    EXPECT_GT(card.drawProgress(), 0.0);
    EXPECT_LT(card.drawProgress(), 1.0);
    refused("while the track draws");
    clock->advance(FollowupTimelineCard::kDrawMs);
    EXPECT_DOUBLE_EQ(card.drawProgress(), 1.0);
    card.onDragStart();
    EXPECT_TRUE(card.isDragging());
}

// A release short of the slot springs back over 220 ms; a failed write puts the card back
// with retry, which stores the same target again.
TEST_F(FollowupCardTest, TimelineSpringBackAndFailedWrite) {
    FollowupTimelineCard card(QStringLiteral("req-1"), kUser);
    card.resize(400, 200);
    card.show();
    clock->advance(0);
    card.onDragStart();
    card.onDragUpdate(QPointF(30, 5));
    card.onDragEnd();
    EXPECT_TRUE(state->writes().isEmpty());
    EXPECT_FALSE(card.isDragging());
    clock->advance(60);
    EXPECT_NE(card.cardOffset(), QPointF());
    card.onDragStart();
    EXPECT_FALSE(card.isDragging()); // the spring-back still runs
    clock->advance(FollowupTimelineCard::kSettleMs);
    EXPECT_EQ(card.cardOffset(), QPointF());

    card.snapTo(2); // not the next stage
    EXPECT_TRUE(state->writes().isEmpty());
    card.snapTo(1);
    ASSERT_EQ(state->writes().size(), 1);
    clock->advance(40);
    state->finish(state->writes().at(0), /*fail=*/true);
    clock->advance(0);
    EXPECT_EQ(card.stage(), 0);
    EXPECT_EQ(card.failedTarget(), 1);
    EXPECT_EQ(card.cardOffset(), QPointF());
    EXPECT_TRUE(card.showsError());
    card.retry();
    ASSERT_EQ(state->writes().size(), 2);
    EXPECT_EQ(state->writes().at(1)->stage, 1);
}

// A window resize during a drag ends it and puts the card back on its slot at once.
TEST_F(FollowupCardTest, TimelineWindowResizeDuringDragPutsTheCardBack) {
    QWidget window;
    window.resize(600, 300);
    auto* card = new FollowupTimelineCard(QStringLiteral("req-1"), kUser, &window);
    card->setGeometry(10, 10, 400, 200);
    window.show();
    clock->advance(0);
    card->onDragStart();
    card->onDragUpdate(QPointF(40, 3));
    window.resize(640, 300);
    clock->advance(0);
    EXPECT_FALSE(card->isDragging());
    EXPECT_EQ(card->cardOffset(), QPointF());
    card->onDragEnd();
    EXPECT_TRUE(state->writes().isEmpty());
}

// A resize while the card glides onto the next slot stops the glide; the stored stage still
// takes effect.
TEST_F(FollowupCardTest, TimelineResizeDuringTheGlideKeepsTheStoredStage) {
    QWidget window;
    window.resize(600, 300);
    auto* card = new FollowupTimelineCard(QStringLiteral("req-1"), kUser, &window);
    card->setGeometry(10, 10, 400, 200);
    window.show();
    clock->advance(0);
    card->snapTo(1);
    ASSERT_EQ(state->writes().size(), 1);
    state->finish(state->writes().at(0));
    clock->advance(40); // the write is done, the glide still runs
    EXPECT_EQ(card->stage(), 0);
    window.resize(640, 300);
    clock->advance(0);
    EXPECT_EQ(card->stage(), 1);
    clock->advance(FollowupTimelineCard::kDrawPauseMs + FollowupTimelineCard::kDrawMs + 20);
    EXPECT_FALSE(card->isSaving());
    EXPECT_DOUBLE_EQ(card->drawProgress(), 1.0);
}

// At Deal nothing drags; another contact's stage shows at once, and the previous one's
// pending write changes nothing.
TEST_F(FollowupCardTest, TimelineLastStageAndIdentitySwitchDuringWrite) {
    state->stages[kStageKey] = 3;
    FollowupTimelineCard card(QStringLiteral("req-1"), kUser);
    card.onDragStart();
    EXPECT_FALSE(card.isDragging());

    state->stages[kStageKey] = 0;
    state->stages[QStringLiteral("stage_im-user-1_req-2")] = 2;
    card.setIdentity(QStringLiteral("req-1"), QStringLiteral("im-user-1 "));
    card.setIdentity(QStringLiteral("req-1"), kUser);
    card.resize(400, 200);
    card.show();
    clock->advance(0);
    card.snapTo(1);
    ASSERT_EQ(state->writes().size(), 1);
    card.setIdentity(QStringLiteral("req-2"), kUser);
    EXPECT_EQ(card.stage(), 2);
    state->finish(state->writes().at(0));
    clock->advance(FollowupTimelineCard::kSettleMs + FollowupTimelineCard::kDrawPauseMs + 20);
    EXPECT_EQ(card.stage(), 2);
    EXPECT_FALSE(card.isSaving());
}

// The track at a few draw progresses, stage 2: solid segments fill left to right, the
// segment from the current stage on is dashed, nodes grow as the track reaches them.
TEST(FollowupTimelineTrack, PaintsSegmentsAndNodesByProgress) {
    const KorvaColors& c = KorvaColors::light();
    const QColor accent(0xF6, 0x8B, 0x55);
    const double slot = 90, gap = 12;
    const QRectF box(0, 0, 4 * slot + 3 * gap, 20);
    const auto trackAt = [&](double p) {
        QImage image(box.size().toSize(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        FollowupTimelineCard::paintTrack(painter, box, 2, p, slot, gap, 1.0, c, accent);
        return image;
    };
    const auto nodeX = [&](double i) { return int(std::lround(slot * i + gap * i + slot / 2)); };
    const auto between = [&](int i, double f) {
        return int(std::lround(nodeX(i) + (nodeX(i + 1) - nodeX(i)) * f));
    };
    const int y = 10;
    const QRgb white = QColor(Qt::white).rgba();

    const QImage none = trackAt(0);
    EXPECT_EQ(none.pixel(between(0, 0.5), y), white);              // nothing solid yet
    EXPECT_EQ(none.pixel(nodeX(0), y), white);                     // nodes not grown
    EXPECT_TRUE(near(none.pixel(nodeX(3), y), c.muted.rgba(), 6)); // unreached node

    const QImage half = trackAt(0.5);
    EXPECT_TRUE(near(half.pixel(between(0, 0.5), y), accent.rgba(), 6));
    EXPECT_TRUE(near(half.pixel(between(1, 0.3), y), accent.rgba(), 6));
    EXPECT_EQ(half.pixel(between(1, 0.75), y), white);
    EXPECT_TRUE(near(half.pixel(nodeX(0), y), accent.rgba(), 6));

    const QImage full = trackAt(1.0);
    EXPECT_TRUE(near(full.pixel(between(1, 0.75), y), accent.rgba(), 6));
    EXPECT_TRUE(near(full.pixel(nodeX(2), y), accent.rgba(), 6)); // the current stage's node
    // Segment 2 is dashed in the border colour: a dash at its start + 9 (after the node),
    // a gap 3 further on.
    const int dashStart = nodeX(2) + 12;
    EXPECT_TRUE(near(full.pixel(dashStart + 1, y), c.border.rgba(), 10))
        << std::hex << full.pixel(dashStart + 1, y);
    EXPECT_EQ(full.pixel(dashStart + 4, 6), white); // above the 2-wide line
    // Along two dashes: the border colour over each dash's 3 pixels, the round caps fading
    // into the pixel on either side, and a white pixel in the open space between dashes.
    enum Look { dash, cap, open };
    const Look period[6] = {dash, dash, dash, cap, open, cap};
    const QColor border = c.border;
    for (int dx = 0; dx < 12; ++dx) {
        const QRgb px = full.pixel(dashStart + dx, y);
        switch (period[dx % 6]) {
        case dash:
            EXPECT_TRUE(near(px, border.rgba(), 2)) << dx << " " << std::hex << px;
            break;
        case open:
            EXPECT_EQ(px, white) << dx << " " << std::hex << px;
            break;
        case cap: // strictly between the two
            EXPECT_GT(qRed(px), border.red() + 2) << dx << " " << std::hex << px;
            EXPECT_LT(qRed(px), 0xFF - 2) << dx << " " << std::hex << px;
            break;
        }
    }
}

// Pictures of both cards for a reviewer, with a few pixels checked: the to-do card with two
// tasks done (accent-soft ground, ring half round), the timeline at Quote, fully drawn.
TEST_F(FollowupCardTest, CardPictures) {
    state->todos[kTodoKey] = keys({"followupTodo1", "followupTodo3"});
    state->stages[kStageKey] = 2;
    Page page;
    page.resize(420, 560);
    auto* todo = new FollowupTodoCard(QStringLiteral("req-1"), kUser, &page);
    todo->setGeometry(10, 10, 400, 300);
    auto* timeline = new FollowupTimelineCard(QStringLiteral("req-1"), kUser, &page);
    timeline->setGeometry(10, 330, 400, 170);
    page.show();
    clock->advance(0);
    EXPECT_FALSE(savePicture(&page, QStringLiteral("followup-cards")).isEmpty());

    const QImage todoImage = grabImage(todo);
    const auto& c = KorvaColors::of();
    EXPECT_TRUE(near(todoImage.pixel(todo->width() / 2, 4), c.accentSoft.rgba(), 4));
    const QRect ring = todo->ringWidget()->geometry();
    const int side = ring.width();
    const int line = int(std::ceil(LayoutScale::instance().w(3)));
    // Right of the ring (3 o'clock) is on the arc at half progress, left (9 o'clock) is track.
    // The track and the card's ground differ by little (26 at most per channel): a close match.
    EXPECT_TRUE(
        near(todoImage.pixel(ring.left() + side - 1 - line / 2, ring.center().y()), c.accent.rgba(), 4))
        << std::hex << todoImage.pixel(ring.left() + side - 1 - line / 2, ring.center().y());
    EXPECT_TRUE(near(todoImage.pixel(ring.left() + line / 2, ring.center().y()), c.borderStrong.rgba(), 4))
        << std::hex << todoImage.pixel(ring.left() + line / 2, ring.center().y());

    const QImage timelineImage = grabImage(timeline);
    const QPoint boardAt = timeline->board()->geometry().topLeft();
    const int trackY = boardAt.y() + int(LayoutScale::instance().h(20) / 2);
    const double slot = timeline->slotWidth();
    const double gap = timeline->gap();
    const auto nodeX = [&](int i) { return boardAt.x() + int(std::lround(slot * i + gap * i + slot / 2)); };
    EXPECT_TRUE(near(timelineImage.pixel(nodeX(0), trackY), c.accent.rgba(), 6));
    EXPECT_TRUE(near(timelineImage.pixel((nodeX(1) + nodeX(2)) / 2, trackY), c.accent.rgba(), 6));
    EXPECT_TRUE(near(timelineImage.pixel(nodeX(3), trackY), c.muted.rgba(), 6));
}

// While a card is dragged the slot it may land on fades to the accent tint and edge.
TEST_F(FollowupCardTest, DragHighlightsTheNextSlot) {
    Page page;
    page.resize(420, 200);
    auto* timeline = new FollowupTimelineCard(QStringLiteral("req-1"), kUser, &page);
    timeline->setGeometry(10, 10, 400, 170);
    page.show();
    clock->advance(0);
    const auto slotEdge = [&] {
        const QImage image = grabImage(timeline);
        const QPoint board = timeline->board()->geometry().topLeft();
        const double slot = timeline->slotWidth();
        const double gap = timeline->gap();
        const int x = board.x() + int(std::lround(slot + gap + slot / 2));
        const int y = board.y() + int(std::ceil(LayoutScale::instance().h(20))) + 8; // top edge of slot 1
        return image.pixel(x, y);
    };
    const auto& c = KorvaColors::of();
    EXPECT_FALSE(near(slotEdge(), c.accent.rgba(), 40)) << std::hex << slotEdge();
    timeline->onDragStart();
    timeline->onDragUpdate(QPointF(30, 0));
    clock->advance(200);
    EXPECT_TRUE(near(slotEdge(), c.accent.rgba(), 4)) << std::hex << slotEdge();
    EXPECT_FALSE(savePicture(&page, QStringLiteral("followup-timeline-dragging")).isEmpty());
    timeline->onDragEnd();
    clock->advance(300);
    EXPECT_FALSE(near(slotEdge(), c.accent.rgba(), 40)) << std::hex << slotEdge();
}

// The track's accent is a warmer orange on the dark palette; slots keep the palette's accent.
TEST_F(FollowupCardTest, TrackAccentFollowsTheBrightness) {
    EXPECT_EQ(FollowupTimelineCard::trackAccent(), KorvaColors::light().accent);
    usePalette(Brightness::dark);
    EXPECT_EQ(FollowupTimelineCard::trackAccent(), QColor::fromRgba(0xFFF68B55));
    state->stages[kStageKey] = 1;
    Page page;
    page.resize(420, 200);
    auto* timeline = new FollowupTimelineCard(QStringLiteral("req-1"), kUser, &page);
    timeline->setGeometry(10, 10, 400, 170);
    page.show();
    clock->advance(0);
    EXPECT_FALSE(savePicture(&page, QStringLiteral("followup-timeline")).isEmpty());
    const QImage image = grabImage(timeline);
    const QPoint board = timeline->board()->geometry().topLeft();
    const int y = board.y() + int(LayoutScale::instance().h(20) / 2);
    const int x = board.x() + int(std::lround(timeline->slotWidth() / 2));
    EXPECT_TRUE(near(image.pixel(x, y), QColor::fromRgba(0xFFF68B55).rgba(), 6))
        << std::hex << image.pixel(x, y);
}

namespace {

// The cards over the real store, as the application runs them.
class FollowupCardsOnFileTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        FollowupLocalStore::setFilePathForTesting(dir.filePath(QStringLiteral("korva-followup-v1.json")));
    }
    void TearDown() override {
        FollowupLocalStore::setFilePathForTesting({});
        WidgetTest::TearDown();
    }
    static bool waitUntil(const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }
    QString filePath() const { return dir.filePath(QStringLiteral("korva-followup-v1.json")); }
    // The member's value in the file, as JSON text.
    std::string stored(const QString& key) const {
        const OrderedJson content = FollowupFile::load(filePath());
        const OrderedJson* member = content.find(key);
        return member ? member->toJsonText().toStdString() : std::string("<none>");
    }
    QTemporaryDir dir;
};

// The same, with the cards' animations on the hand-driven clock: the clock runs while the
// file work of the store's thread comes back.
class FollowupCardsOnFileClockTest : public FollowupCardsOnFileTest {
protected:
    void SetUp() override {
        FollowupCardsOnFileTest::SetUp();
        clock = std::make_unique<ManualClock>();
    }
    void TearDown() override {
        clock.reset();
        FollowupCardsOnFileTest::TearDown();
    }
    bool runUntil(const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            clock->advance(8);
        }
        return done();
    }
    std::unique_ptr<ManualClock> clock;
};

} // namespace

// The fault cases (ctest -L faults).
class FollowupCardsFaultTest : public FollowupCardsOnFileTest {};

// A tick while the disk is full: the card keeps the old state and shows its error row, the
// file keeps what it held, and once there is space the retry stores the tick.
TEST_F(FollowupCardsFaultTest, AFullDiskShowsTheErrorRowAndTheRetryStoresTheTick) {
    test::SmallDisk disk(1024 * 1024);
    if (!disk.mounted())
        KORVA_CANNOT_RUN(disk.skipReason().toStdString());
    const QString file = disk.path() + QStringLiteral("/korva-followup-v1.json");
    FollowupLocalStore::setFilePathForTesting(file);
    const auto fileBytes = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    FollowupTodoCard todo(QStringLiteral("req-1"), kUser);
    todo.show();
    ASSERT_TRUE(waitUntil([&] { return !todo.isLoading(); }));
    todo.toggle(QStringLiteral("followupTodo1"));
    ASSERT_TRUE(waitUntil([&] { return !todo.isSaving(); }));
    const QByteArray before = fileBytes();
    ASSERT_EQ(before, QByteArrayLiteral(R"({"todo_im-user-1_req-1":["followupTodo1"]})"));

    disk.fill(0);
    todo.toggle(QStringLiteral("followupTodo2"));
    ASSERT_TRUE(waitUntil([&] { return !todo.isSaving(); }));
    EXPECT_TRUE(todo.showsError());
    EXPECT_TRUE(todo.retryButton()->isVisible());
    EXPECT_EQ(todo.failedKey(), QStringLiteral("followupTodo2"));
    EXPECT_EQ(todo.doneKeys(), keys({"followupTodo1"}));
    EXPECT_EQ(fileBytes(), before);

    disk.release();
    todo.retryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !todo.isSaving() && !todo.showsError(); }));
    EXPECT_EQ(todo.doneKeys(), keys({"followupTodo1", "followupTodo2"}));
    EXPECT_EQ(fileBytes(),
              QByteArrayLiteral(R"({"todo_im-user-1_req-1":["followupTodo1","followupTodo2"]})"));
}

// Two cards of one contact (the contacts page and the editor drawer): a tick in each keeps the
// other's, and a stage moved on one is not taken back by a move on the other; both show what
// the file holds.
TEST_F(FollowupCardsOnFileClockTest, TwoCardsOfOneContactKeepEachOthersChanges) {
    FollowupTodoCard pageTodo(QStringLiteral("req-1"), kUser);
    FollowupTodoCard drawerTodo(QStringLiteral("req-1"), kUser);
    FollowupTimelineCard pageStage(QStringLiteral("req-1"), kUser);
    FollowupTimelineCard drawerStage(QStringLiteral("req-1"), kUser);
    ASSERT_TRUE(runUntil([&] {
        return !pageTodo.isLoading() && !drawerTodo.isLoading() && !pageStage.isLoading() &&
               !drawerStage.isLoading();
    }));

    drawerTodo.toggle(QStringLiteral("followupTodo1"));
    ASSERT_TRUE(runUntil([&] { return !drawerTodo.isSaving(); }));
    pageTodo.toggle(QStringLiteral("followupTodo2")); // right away, as a quick agent would
    ASSERT_TRUE(runUntil([&] { return !pageTodo.isSaving(); }));
    EXPECT_EQ(stored(kTodoKey), R"(["followupTodo1","followupTodo2"])");
    EXPECT_TRUE(runUntil([&] {
        return drawerTodo.doneKeys() == keys({"followupTodo1", "followupTodo2"});
    })) << drawerTodo.doneKeys().join(',').toStdString();
    EXPECT_EQ(pageTodo.doneKeys(), keys({"followupTodo1", "followupTodo2"}));
    // Unticking on one card takes off only that task.
    drawerTodo.toggle(QStringLiteral("followupTodo2"));
    ASSERT_TRUE(runUntil([&] { return !drawerTodo.isSaving(); }));
    EXPECT_EQ(stored(kTodoKey), R"(["followupTodo1"])");
    EXPECT_TRUE(runUntil([&] { return pageTodo.doneKeys() == keys({"followupTodo1"}); }));

    const auto moved = [&](FollowupTimelineCard& card, int stage) {
        return runUntil([&] { return card.stage() == stage && !card.isSaving() && !card.driversRunning(); });
    };
    drawerStage.snapTo(1);
    ASSERT_TRUE(moved(drawerStage, 1));
    drawerStage.snapTo(2);
    ASSERT_TRUE(moved(drawerStage, 2));
    // The page's card, had it kept what it read first, would ask for Trial now.
    pageStage.snapTo(1);
    EXPECT_TRUE(moved(pageStage, 2)) << pageStage.stage();
    EXPECT_EQ(stored(kStageKey), "2");
    EXPECT_EQ(drawerStage.stage(), 2);
}

#ifdef KORVA_FOLLOWUP_WRITER
// Another running copy of the program ticks a task of the contact on screen: the card shows it
// without being built again, and its own next tick keeps it.
TEST_F(FollowupCardsOnFileTest, AnotherRunningCopysTickShowsAndStays) {
    FollowupTodoCard todo(QStringLiteral("req-1"), kUser);
    ASSERT_TRUE(waitUntil([&] { return !todo.isLoading(); }));
    todo.toggle(QStringLiteral("followupTodo4"));
    ASSERT_TRUE(waitUntil([&] { return !todo.isSaving(); }));

    QProcess other;
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    other.start(QStringLiteral(KORVA_FOLLOWUP_WRITER),
                {QStringLiteral("tick"), filePath(), kTodoKey, QStringLiteral("followupTodo3")});
    ASSERT_TRUE(other.waitForFinished(20000));
    ASSERT_EQ(other.exitCode(), 0);
    EXPECT_TRUE(waitUntil([&] {
        return todo.doneKeys() == keys({"followupTodo4", "followupTodo3"});
    })) << todo.doneKeys().join(',').toStdString();

    todo.toggle(QStringLiteral("followupTodo1"));
    ASSERT_TRUE(waitUntil([&] { return !todo.isSaving(); }));
    EXPECT_EQ(stored(kTodoKey), R"(["followupTodo4","followupTodo3","followupTodo1"])");
    EXPECT_EQ(todo.doneKeys(), keys({"followupTodo4", "followupTodo3", "followupTodo1"}));
}
#endif

// A tick and a stage reach the file, and cards built afterwards (a restart) show them.
TEST_F(FollowupCardsOnFileTest, TicksAndStagePersist) {
    {
        FollowupTodoCard todo(QStringLiteral("req-1"), kUser);
        FollowupTimelineCard timeline(QStringLiteral("req-1"), kUser);
        ASSERT_TRUE(waitUntil([&] { return !todo.isLoading() && !timeline.isLoading(); }));
        todo.toggle(QStringLiteral("followupTodo2"));
        ASSERT_TRUE(waitUntil([&] { return !todo.isSaving(); }));
        timeline.snapTo(1);
        ASSERT_TRUE(waitUntil([&] { return !timeline.isSaving(); }));
        EXPECT_EQ(timeline.stage(), 1);
    }
    QFile file(dir.filePath(QStringLiteral("korva-followup-v1.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(
        file.readAll(),
        QByteArrayLiteral("{\"todo_im-user-1_req-1\":[\"followupTodo2\"],\"stage_im-user-1_req-1\":1}"));

    FollowupTodoCard todo(QStringLiteral("req-1"), kUser);
    FollowupTimelineCard timeline(QStringLiteral("req-1"), kUser);
    ASSERT_TRUE(waitUntil([&] { return !todo.isLoading() && !timeline.isLoading(); }));
    EXPECT_EQ(todo.doneKeys(), keys({"followupTodo2"}));
    EXPECT_EQ(timeline.stage(), 1);
    EXPECT_FALSE(todo.loadFailed());
}
