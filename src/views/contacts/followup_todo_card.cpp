/*
 * Shows four fixed tasks for one contact as clickable rows, with a counter and a ring for how many
 * are ticked. A click passes through toggle() and startChange() to the coroutine runToggle(),
 * which edits the stored list and only then takes the result over as the shown state. The ticked
 * keys live in _done, while _previousCount and _newCount are the two ends of the count animation.
 * sync() copies this state into the widgets and also runs on each animation step, so it has to
 * stay cheap and repeatable.
 */
#include "views/contacts/followup_todo_card.h"

#include "kit/korva_activity_spinner.h"
#include "kit/korva_buttons.h"
#include "l10n/app_translations.h"
#include "theme/korva_colors.h"
#include "theme/korva_motion.h"
#include "theme/theme.h"
#include "utils/async.h"
#include "utils/layout_scale.h"
#include "utils/wait_guard.h"
#include "views/contacts/contact_view_parts.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <utility>

namespace korva {

namespace {

// Starts out empty, which makePersistence() takes as the sign to use the local store. The returned
// reference lets the setter replace the value in place.
FollowupTodoCard::PersistenceFactory& todoFactoryOverride() {
    static FollowupTodoCard::PersistenceFactory f;
    return f;
}

} // namespace

// One task: the whole row is the button. The box scales between 0.8 (open) and 1.0 (done).
class TodoRow : public HoverRepaintButton {
public:
    // The key names the task in the stored list and also finds its translated text, so the row
    // keeps it apart from the text shown.
    TodoRow(QString key, QWidget* parent)
        : HoverRepaintButton(parent)
        , _key(std::move(key)) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        _scale.setDuration(150);
        _scale.setEasingCurve(KorvaMotion::easeOutCubic());
        // Equal ends give a row that has not been animated yet a current value of 0.8. With no
        // values set, paintEvent() would read 0 and draw a box of no size.
        _scale.setStartValue(0.8);
        _scale.setEndValue(0.8);
        connect(&_scale, &QVariantAnimation::valueChanged, this, [this] { update(); });
        setText(AppTranslations::tr(_key));
    }
    const QString& key() const { return _key; }
    bool isDone() const { return _done; }
    // sync() calls this on every step of the card's animation, so an unchanged state must return
    // early or the box would keep restarting. The first call always passes, because _done starts
    // as false and would otherwise look unchanged for an open task.
    void setDone(bool done) {
        if (_done == done && _shown)
            return;
        // Read before the new ends are set, since setting them recomputes the current value. A
        // change of mind halfway, say at 0.9, then continues from 0.9 and does not jump.
        const double from = _shown ? _scale.currentValue().toDouble() : 0.8;
        _done = done;
        _shown = true;
        _scale.stop();
        _scale.setStartValue(from);
        _scale.setEndValue(done ? 1.0 : 0.8);
        _scale.start();
        update();
    }
    QSize sizeHint() const override {
        const auto& s = LayoutScale::instance();
        return {int(s.w(200)), int(std::ceil(s.h(40)))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = KorvaColors::of();
        const auto& s = LayoutScale::instance();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() && isEnabled())
            p.fillRect(rect(), c.muted);
        const double box = s.w(18);
        const double scale = _scale.currentValue().toDouble();
        const QRectF outer(s.w(12), (height() - box) / 2, box, box);
        const double side = box * scale;
        // The box shrinks around the centre of the fixed outer square. The text is placed from
        // outer, so it does not shift while the box scales.
        const QRectF boxRect(outer.center().x() - side / 2, outer.center().y() - side / 2, side, side);
        // How far the look has gone from open to done, following the box's scale.
        const double d = std::clamp((scale - 0.8) / 0.2, 0.0, 1.0);
        const double corner = s.r(4) * scale;
        // Border and fill cross-fade: at scale 0.9, d is 0.5 and each has half of its own alpha.
        QColor border = c.borderStrong;
        border.setAlphaF(border.alphaF() * (1 - d));
        QColor fill = c.accent;
        fill.setAlphaF(fill.alphaF() * d);
        p.setPen(d < 1 ? QPen(border, 1.5) : QPen(Qt::NoPen));
        p.setBrush(fill);
        p.drawRoundedRect(boxRect, corner, corner);
        // The tick follows _done as well as d, so on unticking it goes at once while the fill
        // still fades out.
        if (_done && d > 0) {
            QColor white(Qt::white);
            white.setAlphaF(d);
            p.setPen(QPen(white, 2 * scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            const QPointF o = boxRect.topLeft();
            QPainterPath mark;
            // The points are fractions of the scaled side, so the tick grows together with the
            // box.
            mark.moveTo(o + QPointF(side * 0.25, side * 0.52));
            mark.lineTo(o + QPointF(side * 0.43, side * 0.70));
            mark.lineTo(o + QPointF(side * 0.76, side * 0.33));
            p.drawPath(mark);
        }
        QFont f = font();
        f.setPixelSize(std::max(1, int(std::lround(s.sp(13)))));
        f.setStrikeOut(_done); // a strike-out cannot fade; the colour does
        p.setFont(f);
        p.setPen(isEnabled() ? lerpColor(c.primary, c.textSecondary, d) : c.textSecondary);
        const double textX = outer.right() + s.w(10);
        const QRectF textRect(textX, 0, width() - textX - s.w(12), height());
        // Measured with f, the font used for drawing, because its size differs from the widget's
        // own font.
        const QString shown = QFontMetrics(f).elidedText(text(), Qt::ElideRight, int(textRect.width()));
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    }

private:
    QString _key;
    bool _done = false;
    // False until the first setDone() call.
    bool _shown = false;
    QVariantAnimation _scale;
};

// Keeps no progress of its own: each paint asks the card, so sync() need only request a repaint.
class TodoRing : public QWidget {
public:
    explicit TodoRing(FollowupTodoCard* card)
        : QWidget(card)
        , _card(card) {
        const int side = int(std::ceil(LayoutScale::instance().w(28)));
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const auto& c = KorvaColors::of();
        FollowupTodoCard::paintRing(p, QRectF(rect()), _card->ringProgress(), LayoutScale::instance().w(3),
                                    c.borderStrong, c.accent);
    }

private:
    FollowupTodoCard* _card;
};

// These strings are what the store holds, so a renamed key makes withTask() drop ticks saved under
// the old one. The number of keys must match the "/4" written in sync().
const QStringList& FollowupTodoCard::taskKeys() {
    static const QStringList keys{QStringLiteral("followupTodo1"), QStringLiteral("followupTodo2"),
                                  QStringLiteral("followupTodo3"), QStringLiteral("followupTodo4")};
    return keys;
}

// Passing an empty function brings the local store back.
void FollowupTodoCard::setPersistenceFactoryForTesting(PersistenceFactory factory) {
    todoFactoryOverride() = std::move(factory);
}

FollowupTodoCard::FollowupTodoCard(const QString& contactId, const std::optional<QString>& userId,
                                   QWidget* parent)
    : FollowupCard(QStringLiteral("todo"), contactId, userId, parent) {
    const auto& s = LayoutScale::instance();
    const auto& c = KorvaColors::of();
    _anim = new QVariantAnimation(this);
    _anim->setDuration(kAnimationMs);
    // The raw value is linear progress from 0 to 1. easedValue() applies the curve later, which
    // lets animationRunning() test plain progress.
    _anim->setStartValue(0.0);
    _anim->setEndValue(1.0);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this] { sync(); });
    // The last value arrives while the animation still counts as running. This further sync()
    // shows the resting state, taken from _done.
    connect(_anim, &QVariantAnimation::finished, this, [this] { sync(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(int(s.w(14)), int(s.h(12)), int(s.w(14)), int(s.h(12)));
    column->setSpacing(int(s.h(6)));

    auto* header = new QHBoxLayout;
    header->setSpacing(int(s.w(8)));
    _title = new QLabel(this);
    _title->setTextFormat(Qt::PlainText);
    QFont titleFont = _title->font();
    titleFont.setPixelSize(std::max(1, int(std::lround(s.sp(14)))));
    titleFont.setWeight(QFont::DemiBold);
    _title->setFont(titleFont);
    header->addWidget(_title, 1);
    _spinner = new KorvaActivitySpinner(s.w(7), c.accent, this);
    header->addWidget(_spinner);
    _counter = new QLabel(this);
    _counter->setTextFormat(Qt::PlainText);
    header->addWidget(_counter);
    _ring = new TodoRing(this);
    header->addWidget(_ring);
    column->addLayout(header);

    _note = new QLabel(this);
    _note->setTextFormat(Qt::PlainText);
    column->addWidget(_note);

    for (int i = 0; i < taskKeys().size(); ++i) {
        if (i > 0) {
            auto* line = new QWidget(this);
            line->setFixedHeight(1);
            // A plain child widget does not fill itself with its palette colour unless told to.
            line->setAutoFillBackground(true);
            QPalette pal = line->palette();
            pal.setColor(QPalette::Window, c.border);
            line->setPalette(pal);
            column->addWidget(line);
        }
        auto* row = new TodoRow(taskKeys().at(i), this);
        // The lambda owns a copy of the key, as the loop variable is gone by the time of a click.
        connect(row, &QAbstractButton::clicked, this, [this, key = taskKeys().at(i)] { toggle(key); });
        _rows.append(row);
        column->addWidget(row);
    }

    column->addWidget(makeErrorRow());

    // Needs the labels and rows to exist, so it follows the building of the layout.
    retranslate();
    loadIdentity();
}

// The connected lambdas call sync(), which reads _rows and _done. Those members are destroyed
// before the base class deletes the child objects, so the link is cut while they still exist.
FollowupTodoCard::~FollowupTodoCard() {
    // A running animation deleted with the widget's children still reports its stop.
    _anim->disconnect(this);
}

std::shared_ptr<TodoPersistence> FollowupTodoCard::makePersistence() const {
    return todoFactoryOverride() ? todoFactoryOverride()() : std::make_shared<LocalTodoPersistence>();
}

void FollowupTodoCard::clearShown() {
    // Stopping is not enough: a value left between 0 and 1 still counts as running in
    // animationRunning(), so the time is also set back to 0.
    _anim->stop();
    _anim->setCurrentTime(0);
    _done.clear();
    _previousCount = 0;
    _newCount = 0;
}

void FollowupTodoCard::showLoaded(const QStringList& stored) {
    // Only the four known keys, each once, in the stored order.
    _done = withTask(stored, QString(), false);
    // Equal ends, because a loaded list appears without a count animation.
    _previousCount = _newCount = int(_done.size());
}

// Drops unknown and repeated keys, then sets or removes one task. Ticking the third task in a
// stored list of second, unknown, second, first gives second, first, third. Callers that want only
// the filter pass QString() and false, which removes nothing since out holds known keys only.
QStringList FollowupTodoCard::withTask(const QStringList& stored, const QString& task, bool done) {
    QStringList out;
    for (const QString& k : stored) {
        if (taskKeys().contains(k) && !out.contains(k))
            out.append(k);
    }
    if (!done)
        out.removeAll(task);
    else if (!out.contains(task))
        out.append(task);
    return out;
}

// Called at the end of a refresh and of both outcomes of a change, so that a refresh noted in the
// meantime gets its turn.
void FollowupTodoCard::refreshIfWanted() {
    if (_flow.refreshWanted)
        refresh();
}

void FollowupTodoCard::showRefreshed(const std::optional<QStringList>& stored) {
    if (!stored) {
        // The file cannot be read any more: nothing can be ticked until it can.
        _flow.loadFailed = true;
        // _done is left alone, so the last known ticks stay visible.
        sync();
    } else {
        showStored(*stored);
    }
    refreshIfWanted();
}

// An equal list returns early, which spares a running count animation. The comparison includes
// order, so the same tasks in another order are taken over too.
void FollowupTodoCard::showStored(const QStringList& stored) {
    const QStringList shown = withTask(stored, QString(), false);
    if (shown == _done)
        return;
    _anim->stop();
    _anim->setCurrentTime(0);
    _done = shown;
    _previousCount = _newCount = int(_done.size());
    sync();
}

// The check for _key also covers the dereference in startChange().
bool FollowupTodoCard::acceptsTaps() const {
    return _flow.acceptsChanges() && _key.has_value();
}

void FollowupTodoCard::toggle(const QString& task) {
    if (!taskKeys().contains(task))
        return;
    // Passes on the wanted state, not a flip. If another card has ticked the task meanwhile, the
    // edit leaves it ticked.
    startChange(task, !_done.contains(task));
}

void FollowupTodoCard::startChange(const QString& task, bool done) {
    if (!acceptsTaps())
        return;
    // Set before the coroutine starts, because runToggle() resets the flow when it ends and could
    // do so without a long wait.
    _flow.startChange();
    sync();
    spawn(runToggle(_sequence.current(), _persistence, *_key, task, done));
}

// The parameters are taken by value, so the coroutine holds its own store pointer, key and task
// across the wait.
QCoro::Task<void> FollowupTodoCard::runToggle(Generation::Ticket sequence,
                                              std::shared_ptr<TodoPersistence> persistence, QString key,
                                              QString task, bool done) {
    const WaitGuard alive = WaitGuard::of(this).round(_sequence, sequence);
    // That one task, in the list as stored when the change takes its turn: what another card
    // or another copy of the program ticked meanwhile stays.
    const TodoPersistence::Edit edit = [task, done](const QStringList& current) {
        return withTask(current, task, done);
    };
    auto updating = followupOutcome(persistence->update(key, edit));
    const std::optional<QStringList> stored = co_await updating;
    // The card may have been deleted during the wait, so no member is touched before this test.
    if (!alive)
        co_return;
    if (!stored) {
        // The tick was never shown ahead of the save, so nothing has to be taken back. The task
        // and its wanted state are kept with the failure.
        _flow.changeFailed({task, done});
        sync();
        refreshIfWanted();
        co_return;
    }
    _flow.saving = false;
    // Must be read before _done is replaced. The stored list can differ by more than the one task:
    // with 1 shown and two others ticked elsewhere, the count runs from 1 to 4.
    _previousCount = int(_done.size());
    _done = withTask(*stored, QString(), false);
    _newCount = int(_done.size());
    _anim->stop();
    _anim->setCurrentTime(0);
    _anim->start();
    sync();
    refreshIfWanted();
}

// A value strictly between 0 and 1 counts as running even when the animation is stopped. Rest
// therefore means stopped at exactly 0 or 1.
bool FollowupTodoCard::animationRunning() const {
    const double v = _anim->currentValue().toDouble();
    return _anim->state() == QAbstractAnimation::Running || (v > 0 && v < 1);
}

double FollowupTodoCard::easedValue() const {
    return KorvaMotion::easeOut().valueForProgress(_anim->currentValue().toDouble());
}

// From 1 to 4 at t 0.5 gives 2.5, which rounds to 3, as lround takes halves away from zero.
int FollowupTodoCard::interpolatedCount(int previous, int next, double t) {
    return int(std::lround(previous + (next - previous) * t));
}

int FollowupTodoCard::shownCount() const {
    if (animationRunning())
        return interpolatedCount(_previousCount, _newCount, easedValue());
    return int(_done.size());
}

QColor FollowupTodoCard::backgroundColor() const {
    const auto& c = KorvaColors::of();
    // At rest only empty or not matters: one tick gives the same colour as four.
    if (!animationRunning())
        return _done.isEmpty() ? c.muted : c.accentSoft;
    const bool rising = _newCount > _previousCount;
    return rising ? lerpColor(c.muted, c.accentSoft, easedValue())
                  : lerpColor(c.accentSoft, c.muted, easedValue());
}

void FollowupTodoCard::paintRing(QPainter& painter, const QRectF& square, double progress, double lineWidth,
                                 const QColor& track, const QColor& accent) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(square.width(), square.height());
    // The pen is centred on the circle, so half its width lies outside. A side of 28 and a line of
    // 3 give radius 12.5, and the outer edge meets the square at 14.
    const double radius = (side - lineWidth) / 2;
    const QRectF circle(square.center().x() - radius, square.center().y() - radius, 2 * radius, 2 * radius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(track, lineWidth, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(circle);
    const double sweep = std::clamp(progress, 0.0, 1.0) * 360.0;
    // With round caps, even an arc of no length could leave a dot.
    if (sweep > 0) {
        painter.setPen(QPen(accent, lineWidth, Qt::SolidLine, Qt::RoundCap));
        // Qt counts angles counter-clockwise from 3 o'clock: start at 90, sweep negative.
        painter.drawArc(circle, 90 * 16, -int(std::lround(sweep * 16)));
    }
    painter.restore();
}

// An index out of range gives null.
QAbstractButton* FollowupTodoCard::rowButton(int index) const {
    return _rows.value(index);
}

QWidget* FollowupTodoCard::ringWidget() const {
    return _ring;
}

void FollowupTodoCard::sync() {
    const auto& c = KorvaColors::of();
    const bool taps = acceptsTaps();
    for (TodoRow* row : _rows) {
        // Looked up by key, since _done keeps the stored order and not the order of the rows.
        row->setDone(_done.contains(row->key()));
        row->setEnabled(taps);
    }
    _spinner->setVisible(_flow.saving || _flow.loading);
    _counter->setText(QString::number(shownCount()) + QStringLiteral("/4"));
    syncErrorRow();
    QPalette secondary = _note->palette();
    secondary.setColor(QPalette::WindowText, c.textSecondary);
    _note->setPalette(secondary);
    _ring->update();
    // Repaints the card itself, whose background follows the count animation.
    update();
    Q_EMIT stateChanged();
}

void FollowupTodoCard::retranslate() {
    _title->setText(text("followupTodos"));
    _note->setText(text("followupLocalOnly"));
    for (TodoRow* row : _rows)
        row->setText(AppTranslations::tr(row->key()));
}

// Child widgets paint after their parent, so rows and labels lie on top of this rounded panel.
void FollowupTodoCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(backgroundColor());
    const double r = LayoutScale::instance().r(12);
    p.drawRoundedRect(QRectF(rect()), r, r);
}

} // namespace korva
