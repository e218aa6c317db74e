/*
 * Draws a contact's stage as a card on a row of four slots and lets the user drag it one slot
 * ahead. The board turns mouse events into onDragStart, onDragUpdate and onDragEnd; the card
 * widget owns the state, which the board reads back while painting. A release near the next slot
 * starts the glide and the write together, and _stage changes once both are over; the track then
 * clears, pauses and draws itself again. A release elsewhere springs back. Waiting steps carry the
 * ticket of their identity, so a result for an earlier contact is dropped.
 */
#include "views/contacts/followup_timeline_card.h"

#include "kit/korva_activity_spinner.h"
#include "kit/korva_buttons.h"
#include "l10n/app_translations.h"
#include "theme/korva_colors.h"
#include "theme/korva_motion.h"
#include "theme/theme.h"
#include "utils/async.h"
#include "utils/layout_scale.h"
#include "utils/timer_source.h"
#include "utils/wait_guard.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <utility>

namespace korva {

namespace {

// Empty until a factory is set; makePersistence() tests it for that and falls back to the local
// store.
FollowupTimelineCard::PersistenceFactory& factoryOverride() {
    static FollowupTimelineCard::PersistenceFactory f;
    return f;
}

// Indexed by stage, so the order here is the order of the slots; the painting loop reads indexes 0
// to 3.
const char* const kStageKeys[] = {"followupStageInquiry", "followupStageTrial", "followupStageQuote",
                                  "followupStageDeal"};

// Overshoots the target a little and settles: cubic-bezier(0.34, 1.56, 0.64, 1.0).
const QEasingCurve& springCurve() {
    // Built once, on first use. Its value goes above 1 on the way, so whoever interpolates with it
    // must not clamp the result.
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.34, 1.56), QPointF(0.64, 1.0), QPointF(1.0, 1.0));
        return c;
    }();
    return curve;
}

double trackHeight() {
    return LayoutScale::instance().h(20);
}
double slotHeight() {
    return LayoutScale::instance().h(44);
}
constexpr double kBoardSpacing = 8;

} // namespace

// The track above the four slots and the drag card; painting and the pan only, the card
// holds the state.
class TimelineBoard : public QWidget {
public:
    explicit TimelineBoard(FollowupTimelineCard* card)
        : QWidget(card)
        , _card(card) {
        // Rounded up so that a fractional scaled height does not cut the slots; unscaled it is 20
        // + 8 + 44 = 72.
        setMinimumHeight(int(std::ceil(trackHeight() + kBoardSpacing + slotHeight())));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        _highlight.setDuration(150);
        _highlight.setEasingCurve(KorvaMotion::easeOutCubic());
        // Both ends start at 0, so the first call asking for no highlight finds its wish already
        // met and starts no animation.
        _highlight.setStartValue(0.0);
        _highlight.setEndValue(0.0);
        connect(&_highlight, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    // The slot the card may be dropped on (-1: none); its tint fades in and out.
    void setHighlightedSlot(int slot) {
        const double want = slot >= 0 ? 1.0 : 0.0;
        // The old slot is kept when -1 comes in, because the fade-out still needs to know which
        // slot to tint.
        if (slot >= 0)
            _highlightSlot = slot;
        // The end value doubles as the state last asked for. sync() calls this often, and without
        // the check each call would restart the fade.
        if (_highlight.endValue().toDouble() == want)
            return;
        // Starting from the value on screen keeps a fade that is reversed halfway from jumping: at
        // 0.4 it goes back from 0.4, not from 1.
        const double from = _highlight.currentValue().toDouble();
        _highlight.stop();
        _highlight.setStartValue(from);
        _highlight.setEndValue(want);
        _highlight.start();
    }
    QSize sizeHint() const override { return {240, minimumHeight()}; }
    // Where the card is now: its stage's slot plus the drag or glide offset. Painting and the
    // press test both use it, so the card is grabbed where it is seen.
    QRectF dragCardRect() const {
        const double x = _card->slotWidth() * _card->stage() + _card->gap() * _card->stage();
        return QRectF(QPointF(x, slotTop()) + _card->cardOffset(), QSizeF(_card->slotWidth(), slotHeight()));
    }
    double slotTop() const { return trackHeight() + kBoardSpacing; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        // The slot width and gap follow the board's width, so they are worked out here, ahead of
        // the repaint that uses them.
        _card->layoutFor(e->size().width());
        QWidget::resizeEvent(e);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && dragCardRect().contains(e->position())) {
            _last = e->position();
            // The card may refuse the drag; isDragging() then stays false and the moves that
            // follow are ignored.
            _card->onDragStart();
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!_card->isDragging())
            return;
        const QPointF delta = e->position() - _last;
        // Each move hands over just the step since the last event; the card adds the steps up into
        // its offset.
        _last = e->position();
        _card->onDragUpdate(delta);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton)
            _card->onDragEnd();
    }
    void paintEvent(QPaintEvent*) override;

private:
    FollowupTimelineCard* _card;
    QPointF _last;
    QVariantAnimation _highlight;
    int _highlightSlot = -1;
};

void TimelineBoard::paintEvent(QPaintEvent*) {
    const auto& c = KorvaColors::of();
    const auto& s = LayoutScale::instance();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double slotW = _card->slotWidth();
    const double gap = _card->gap();
    const int stage = _card->stage();
    // The track gets the same slot width and gap as the slots below, which keeps its nodes centred
    // above them.
    FollowupTimelineCard::paintTrack(p, QRectF(0, 0, width(), trackHeight()), stage, _card->drawProgress(),
                                     slotW, gap, s.scaleWidth(), c, FollowupTimelineCard::trackAccent());

    const double highlight = _highlight.currentValue().toDouble();
    QFont f = font();
    f.setPixelSize(std::max(1, int(std::lround(s.sp(13)))));
    const double radius = s.r(10);
    for (int i = 0; i < 4; ++i) {
        const QRectF slot(slotW * i + gap * i, slotTop(), slotW, slotHeight());
        // Also true after the drag has ended, until the tint has faded to 0.
        if (i == _highlightSlot && highlight > 0) {
            p.setBrush(lerpColor(c.muted, lerpColor(c.surface, c.accent, 0.08), highlight));
            QColor edge = c.accent;
            edge.setAlphaF(highlight);
            p.setPen(QPen(edge, 1));
        } else {
            p.setBrush(c.muted);
            p.setPen(Qt::NoPen);
        }
        // The half-pixel inset puts the 1-pixel outline on pixel centres and inside the slot's own
        // rectangle.
        p.drawRoundedRect(slot.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        if (i == stage)
            continue; // the drag card covers it
        QFont lf = f;
        lf.setWeight(i < stage ? QFont::DemiBold : QFont::Normal);
        p.setFont(lf);
        p.setPen(i <= stage ? c.primary : c.textSecondary);
        const QString label = QFontMetrics(lf).elidedText(AppTranslations::tr(kStageKeys[i]), Qt::ElideRight,
                                                          int(slot.width() - 8));
        p.drawText(slot, Qt::AlignCenter | Qt::TextSingleLine, label);
    }

    // The drag card with a soft shadow under it.
    const QRectF card = dragCardRect();
    // Three rounded rectangles, 3, 2 and 1 pixels larger than the card and moved 2 down, with
    // alphas 30, 20 and 10. They overlap, so the shade is deepest close to the card.
    for (int k = 3; k >= 1; --k) {
        QColor shade(0, 0, 0, 10 * k);
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawRoundedRect(card.adjusted(-k, -k + 2, k, k + 2), radius + k, radius + k);
    }
    p.setBrush(lerpColor(c.surface, c.accent, 0.14));
    p.setPen(QPen(c.accent, 1));
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    QFont cf = f;
    cf.setWeight(QFont::DemiBold);
    p.setFont(cf);
    p.setPen(c.accent);
    // The name comes from the current stage, so a card gliding to the next slot keeps its old name
    // until the write has succeeded.
    const QString label = QFontMetrics(cf).elidedText(AppTranslations::tr(kStageKeys[stage]), Qt::ElideRight,
                                                      int(card.width() - 8));
    p.drawText(card, Qt::AlignCenter | Qt::TextSingleLine, label);
}

void FollowupTimelineCard::setPersistenceFactoryForTesting(PersistenceFactory factory) {
    factoryOverride() = std::move(factory);
}

FollowupTimelineCard::FollowupTimelineCard(const QString& contactId, const std::optional<QString>& userId,
                                           QWidget* parent)
    : FollowupCard(QStringLiteral("stage"), contactId, userId, parent) {
    const auto& s = LayoutScale::instance();
    const auto& c = KorvaColors::of();
    _settle = new QVariantAnimation(this);
    _settle->setDuration(kSettleMs);
    _settle->setStartValue(0.0);
    _settle->setEndValue(1.0);
    connect(_settle, &QVariantAnimation::valueChanged, this, [this] { _board->update(); });
    // Fires for a natural end and for stop() alike, and synchronously inside stop(). Code that
    // must not let the waiting step run has to empty _afterSettle before it stops the animation.
    connect(_settle, &QAbstractAnimation::stateChanged, this, [this](QAbstractAnimation::State now) {
        if (now != QAbstractAnimation::Stopped)
            return;
        // A run that ended or was stopped: whoever waited for it goes on.
        if (auto next = std::exchange(_afterSettle, {}))
            next();
        sync();
    });
    _draw = new QVariantAnimation(this);
    _draw->setDuration(kDrawMs);
    _draw->setStartValue(0.0);
    _draw->setEndValue(1.0);
    connect(_draw, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _drawValue = v.toDouble();
        _board->update();
    });
    // Comes at the natural end of the run and not after stop(), so code that stops the drawing
    // early sets _drawValue itself.
    connect(_draw, &QAbstractAnimation::finished, this, [this] {
        _drawValue = 1.0;
        sync();
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(int(s.w(14)), int(s.h(12)), int(s.w(14)), int(s.h(12)));
    column->setSpacing(int(s.h(8)));
    auto* top = new QHBoxLayout;
    _note = new QLabel(this);
    _note->setTextFormat(Qt::PlainText);
    top->addWidget(_note, 1);
    _spinner = new KorvaActivitySpinner(s.w(7), c.accent, this);
    top->addWidget(_spinner);
    column->addLayout(top);

    column->addWidget(makeErrorRow());

    _board = new TimelineBoard(this);
    column->addWidget(_board);
    column->addStretch(1);

    retranslate();
    // Last, because it runs clearShown() and sync(), which use the animations, the error row, the
    // spinner, the note and the board made above.
    loadIdentity();
}

FollowupTimelineCard::~FollowupTimelineCard() {
    // A running animation deleted with the widget's children still reports its stop: by then
    // the card is half destroyed, so nothing of it may run.
    _settle->disconnect(this);
    _draw->disconnect(this);
    _afterSettle = {};
    if (_watchedWindow)
        _watchedWindow->removeEventFilter(this);
}

QWidget* FollowupTimelineCard::board() const {
    return _board;
}

// Narrow boards get a fixed small gap so that the slots keep more of the width.
double FollowupTimelineCard::gapFor(double width) {
    return width >= 220 ? LayoutScale::instance().w(12) : 4.0;
}

// Four slots and the three gaps between them fill the width: 236 with a gap of 12 gives (236 - 36)
// / 4 = 50.
double FollowupTimelineCard::slotWidthFor(double width) {
    return (width - 3 * gapFor(width)) / 4;
}

// Measured from the top left of the slot row, not of the board; the height is half a slot's. With
// slots of 50 and a gap of 12, slot 1 has its centre at x = 62 + 25 = 87.
QPointF FollowupTimelineCard::slotCenter(int index, double slotWidth, double gap) {
    return {slotWidth * index + gap * index + slotWidth / 2, LayoutScale::instance().h(22)};
}

// Clamped while still 64 bits wide, so a huge stored number ends at kLastStage instead of wrapping
// in the narrowing to int. A negative one gives 0.
int FollowupTimelineCard::clampStage(qint64 stored) {
    return int(std::clamp<qint64>(stored, 0, kLastStage));
}

// Compares the centre of the dragged card with the centre of the next slot; a release far beyond
// that slot misses as well. With slots of 50 and a gap of 12, an offset of (50, 5) from stage 0
// puts the centre at x = 75 against 87, so the distance is hypot(12, 5) = 13.
bool FollowupTimelineCard::releaseSnaps(int stage, QPointF offset, double slotWidth, double gap) {
    if (stage >= kLastStage || slotWidth <= 0)
        return false;
    const QPointF centre = slotCenter(stage, slotWidth, gap) + offset;
    const QPointF d = centre - slotCenter(stage + 1, slotWidth, gap);
    return std::hypot(d.x(), d.y()) <= kSnapDistance;
}

QColor FollowupTimelineCard::trackAccent() {
    return Theme::instance().isDark() ? QColor::fromRgba(0xFFF68B55) : KorvaColors::of().accent;
}

// Progress from 0 to 1 is shared by the three segments, a third for each, whatever the stage is.
// At stage 1 the single coloured line is therefore complete at a progress of 1/3.
void FollowupTimelineCard::paintTrack(QPainter& p, const QRectF& box, int stage, double progress,
                                      double slotWidth, double gap, double widthScale,
                                      const KorvaColors& colors, const QColor& accent) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double y = box.center().y();
    const auto node = [&](int i) { return QPointF(box.left() + slotWidth * i + gap * i + slotWidth / 2, y); };
    for (int i = 0; i < 3; ++i) {
        const QPointF a = node(i);
        const QPointF b = node(i + 1);
        if (i < stage) {
            // Segment i fills while progress goes from i/3 to (i + 1)/3. At stage 2 and progress
            // 0.5, segment 0 gives 1.5, clamped to 1, and segment 1 is half drawn.
            const double f = std::clamp(3 * progress - i, 0.0, 1.0);
            if (f > 0) {
                p.setPen(QPen(accent, 2, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(a, a + (b - a) * f);
            }
        } else {
            // Dashes 3 long starting every 6, each its own line so the caps stay as drawn.
            p.setPen(QPen(colors.border, 2, Qt::SolidLine, Qt::RoundCap));
            for (double x = a.x(); x < b.x(); x += 6)
                p.drawLine(QPointF(x, y), QPointF(std::min(x + 3, b.x()), y));
        }
    }
    const double full = 5 * widthScale;
    for (int i = 0; i < 4; ++i) {
        if (i < stage || (i == stage && progress > 0)) {
            // A node grows while the segment leading to it is drawn; nodes 0 and 1 share the first
            // third. At stage 2 and progress 0.5, node 2 has 1.5 - 1 = 0.5 of its full radius.
            const double grow = std::clamp(3 * progress - std::max(i - 1, 0), 0.0, 1.0);
            if (grow > 0) {
                p.setPen(Qt::NoPen);
                p.setBrush(accent);
                p.drawEllipse(node(i), full * grow, full * grow);
            }
        } else {
            p.setPen(QPen(colors.border, 1));
            p.setBrush(colors.muted);
            p.drawEllipse(node(i), full, full);
        }
    }
    p.restore();
}

// Called for each new identity. A read or write under way holds its own shared pointer, so
// replacing the card's store does not end the one in use.
std::shared_ptr<StagePersistence> FollowupTimelineCard::makePersistence() const {
    return factoryOverride() ? factoryOverride()() : std::make_shared<LocalStagePersistence>();
}

void FollowupTimelineCard::clearShown() {
    // Emptied before the stop below, which would otherwise run the earlier identity's waiting step
    // at once.
    _afterSettle = {};
    _pause.reset();
    _settle->stop();
    _draw->stop();
    _drawValue = 1.0;
    _settleFrom = _settleTo = QPointF();
    _dragging = false;
    _dragOffset = QPointF();
    _stage = 0;
}

// Wider than the flow's own busy(): a drag or a running animation also holds back a queued
// refresh, since a new stage would move the card under the pointer.
bool FollowupTimelineCard::busy() const {
    return _flow.busy() || _dragging || driversRunning();
}

// acceptsChanges() does not look at refreshing, so a drag can begin while this read is on its way.
// The value is then discarded, as it may be older than the move.
void FollowupTimelineCard::showRefreshed(const std::optional<qint64>& stored) {
    if (_dragging || _flow.saving || driversRunning()) {
        // The agent started a move meanwhile: read again once it is over.
        _flow.refreshWanted = true;
    } else if (!stored) {
        _flow.loadFailed = true; // the file cannot be read any more: no move until it can
    } else {
        _stage = clampStage(*stored);
    }
    sync();
}

// Reached from the end of every sync(), so the refresh put off earlier is picked up as soon as the
// last reason to wait is gone. _refreshQueued keeps it to one posted call at a time.
void FollowupTimelineCard::queuePendingRefresh() {
    if (!_flow.refreshWanted || _refreshQueued || busy())
        return;
    _refreshQueued = true;
    // Posted instead of called, because refresh() can lead back into sync(), which is still
    // running here.
    QMetaObject::invokeMethod(
        this,
        [this] {
            _refreshQueued = false;
            // Asked again because things may have changed before the call arrived: a new drag
            // makes the card busy, and a new identity resets refreshWanted.
            if (_flow.refreshWanted && !busy())
                refresh();
        },
        Qt::QueuedConnection);
}

// One step ahead and nothing else: the card can neither skip a stage nor go back, and the last
// stage has no target.
std::optional<int> FollowupTimelineCard::legalTarget() const {
    if (_stage >= kLastStage)
        return std::nullopt;
    return _stage + 1;
}

// The pause between the glide and the drawing is not covered here; _flow.saving stays true through
// it and blocks drags and refreshes instead.
bool FollowupTimelineCard::driversRunning() const {
    return _settle->state() == QAbstractAnimation::Running || _draw->state() == QAbstractAnimation::Running;
}

bool FollowupTimelineCard::dragAllowed() const {
    return _flow.acceptsChanges() && _key.has_value() && !driversRunning() && _stage < kLastStage;
}

QPointF FollowupTimelineCard::cardOffset() const {
    if (_dragging)
        return _dragOffset;
    // After the glide the card rests at _settleTo, over the target slot, although _stage is still
    // the old one while the write is pending.
    if (_settle->state() != QAbstractAnimation::Running)
        return _settleTo;
    // A value above 1 carries the card past its goal: from x = 20 to 0 with t = 1.1 it stands at
    // 20 - 22 = -2 before it settles.
    const double t = springCurve().valueForProgress(_settle->currentValue().toDouble());
    return _settleFrom + (_settleTo - _settleFrom) * t;
}

double FollowupTimelineCard::drawProgress() const {
    return KorvaMotion::easeOut().valueForProgress(_drawValue);
}

void FollowupTimelineCard::onDragStart() {
    if (!dragAllowed())
        return;
    _dragging = true;
    _dragOffset = QPointF();
    sync();
}

void FollowupTimelineCard::onDragUpdate(QPointF delta) {
    if (!_dragging)
        return;
    _dragOffset += delta;
    // Only the card's place changes during a move, so a repaint of the board is enough and sync()
    // is left out.
    _board->update();
}

void FollowupTimelineCard::onDragEnd() {
    if (!_dragging)
        return;
    if (legalTarget() && _slotWidth > 0 && releaseSnaps(_stage, _dragOffset, _slotWidth, _gap)) {
        // The drag state is left as it is, since snapTo() takes the start of the glide from it.
        snapTo(*legalTarget());
        return;
    }
    // Spring back to the slot.
    const QPointF from = _dragOffset;
    _dragging = false;
    const Generation::Ticket sequence = _sequence.current();
    startSettle(from, QPointF());
    // Set after startSettle(), which empties _afterSettle.
    _afterSettle = [this, sequence] {
        if (_sequence.isCurrent(sequence))
            _dragOffset = QPointF();
    };
    sync();
}

void FollowupTimelineCard::startSettle(QPointF from, QPointF to) {
    // A new run cancels what waited for the previous one; without this the stop below would carry
    // that step out.
    _afterSettle = {};
    _settle->stop();
    _settleFrom = from;
    _settleTo = to;
    _settle->start();
}

void FollowupTimelineCard::stopSettle() {
    _settle->stop();
}

// Starts the glide and the write side by side. It also works without a drag, with the card gliding
// from its slot. Any target other than the next stage is ignored, as is a call while the record is
// loading, saving or unreadable.
void FollowupTimelineCard::snapTo(int target) {
    if (!_flow.acceptsChanges() || !_key || legalTarget() != target)
        return;
    const Generation::Ticket sequence = _sequence.current();
    const QPointF from = _dragging ? _dragOffset : QPointF();
    // The way from the current slot's centre to the target's; the heights cancel out. With slots
    // of 50 and a gap of 12 it is (62, 0).
    const QPointF to = slotCenter(target, _slotWidth, _gap) - slotCenter(_stage, _slotWidth, _gap);
    // Marks the record as saving before anything moves, so no drag or refresh can start until the
    // pause after the write is over.
    _flow.startChange();
    _dragging = false;
    startSettle(from, to);
    sync();
    spawn(runWrite(sequence, _persistence, *_key, target));
}

QCoro::Task<void> FollowupTimelineCard::runWrite(Generation::Ticket sequence,
                                                 std::shared_ptr<StagePersistence> persistence, QString key,
                                                 int target) {
    const WaitGuard alive = WaitGuard::of(this).round(_sequence, sequence);
    // Never back: a record another card or copy has moved further keeps its stage.
    const StagePersistence::Edit edit = [target](qint64 current) {
        // With a target of 2 and a record already at 3, 3 is stored, and the card shows that 3.
        return std::max<qint64>(current, target);
    };
    auto updating = followupOutcome(persistence->update(key, edit));
    const std::optional<qint64> stored = co_await updating;
    // The card may be gone or show another contact by now, so no member may be touched before this
    // check.
    if (!alive)
        co_return;
    if (!stored) {
        // The card goes straight back to its old slot, since _stage was not changed yet. The
        // target is kept in the flow for the retry button.
        _afterSettle = {};
        _settle->stop();
        _flow.changeFailed(target);
        _dragOffset = QPointF();
        _settleFrom = _settleTo = QPointF();
        sync();
        co_return;
    }
    const int shown = clampStage(*stored);
    // Whichever ends last, the glide or the write, leads on to afterStored(), so a quick write
    // does not cut the glide short.
    if (_settle->state() == QAbstractAnimation::Running)
        _afterSettle = [this, sequence, shown] { afterStored(sequence, shown); };
    else
        afterStored(sequence, shown);
}

void FollowupTimelineCard::afterStored(Generation::Ticket sequence, int target) {
    if (!_sequence.isCurrent(sequence))
        return;
    // The stage goes up and the offsets go to zero together: the target slot plus no offset is the
    // place where the glide left the card, so nothing jumps.
    _stage = target;
    _dragOffset = QPointF();
    _settleFrom = _settleTo = QPointF();
    _draw->stop();
    _drawValue = 0.0; // clears the track, which then draws itself again
    sync();
    _pause = TimerSource::current().singleShot(kDrawPauseMs, this, [this, sequence] {
        if (!_sequence.isCurrent(sequence))
            return;
        // Saving ends in the same step that starts the drawing, and sync() comes after both. It
        // therefore finds the card still busy and queues no refresh in between.
        _flow.saving = false;
        _draw->stop();
        _draw->start();
        sync();
    });
}

void FollowupTimelineCard::layoutFor(double width) {
    _gap = gapFor(width);
    _slotWidth = slotWidthFor(width);
    _board->update();
}

// Offsets are distances at the old slot width, so a new window size ends a drag or glide. The
// first size is merely recorded.
void FollowupTimelineCard::windowSizeChanged(QSize size) {
    const bool changed = _windowSize && *_windowSize != size;
    _windowSize = size;
    if (!changed || !(_dragging || _settle->state() == QAbstractAnimation::Running))
        return;
    // A stopped run counts as ended: a stored stage waiting for the glide goes on.
    _settle->stop();
    // If the write is still pending, the card waits in its old slot and moves once the stage is
    // stored.
    _settleFrom = _settleTo = QPointF();
    _dragOffset = QPointF();
    _dragging = false;
    sync();
}

bool FollowupTimelineCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _watchedWindow && event->type() == QEvent::Resize)
        windowSizeChanged(static_cast<QResizeEvent*>(event)->size());
    // The event is passed on, so the window still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void FollowupTimelineCard::showEvent(QShowEvent* event) {
    FollowupCard::showEvent(event);
    QWidget* w = window();
    // The card can come back inside another window, so the filter moves along with it. A card that
    // is its own window is not watched.
    if (w != _watchedWindow && w != this) {
        if (_watchedWindow)
            _watchedWindow->removeEventFilter(this);
        _watchedWindow = w;
        _watchedWindow->installEventFilter(this);
        // Recorded now, so that moving to a window of another size does not count as a resize.
        _windowSize = w->size();
    }
}

// Brings everything visible in line with the flow, the drag and the animations. It runs after each
// state change and may be repeated freely; the pending refresh comes last, when listeners have
// been told.
void FollowupTimelineCard::sync() {
    const auto& c = KorvaColors::of();
    _spinner->setVisible(_flow.saving || _flow.loading);
    syncErrorRow();
    _board->setHighlightedSlot(_dragging && legalTarget() ? *legalTarget() : -1);
    QPalette secondary = _note->palette();
    secondary.setColor(QPalette::WindowText, c.textSecondary);
    _note->setPalette(secondary);
    _board->update();
    update();
    Q_EMIT stateChanged();
    queuePendingRefresh();
}

void FollowupTimelineCard::retranslate() {
    _note->setText(AppTranslations::tr("followupLocalOnly"));
    _board->update();
}

void FollowupTimelineCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(KorvaColors::of().border, 1));
    p.setBrush(KorvaColors::of().surface);
    const double r = LayoutScale::instance().r(12);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

} // namespace korva
