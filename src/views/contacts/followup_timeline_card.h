#pragma once

#include "business/followup_local_store.h"
#include "utils/timer_source.h"
#include "views/contacts/followup_card.h"

#include <QPointF>
#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPainter;
class QVariantAnimation;

namespace korva {

struct KorvaColors;
class KorvaActivitySpinner;
class KorvaGhostButton;
class TimelineBoard;

// How far a contact has come through four stages (Inquiry, Trial, Quote, Deal), stored on
// this device only. The agent drags the card from the current stage's slot onto the next
// one; a release near enough snaps and stores the stage, anything else springs back. A
// stage only moves forward: a move is made to the record as the file holds it at that
// moment and never lowers it. The card shows what the file holds when it is shown again and
// when the record changes (another card of the same contact, another running copy).
class FollowupTimelineCard : public FollowupCard<StagePersistence, qint64, int> { // a failed move: its target
    Q_OBJECT
    Q_PROPERTY(int stage READ stage NOTIFY stateChanged)
    Q_PROPERTY(bool saving READ isSaving NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY stateChanged)
    Q_PROPERTY(bool dragging READ isDragging NOTIFY stateChanged)
public:
    static constexpr int kSettleMs = 220;
    static constexpr int kDrawMs = 400;
    static constexpr int kDrawPauseMs = 60;
    static constexpr double kSnapDistance = 24.0;
    static constexpr int kLastStage = 3;

    using PersistenceFactory = std::function<std::shared_ptr<StagePersistence>()>;
    static void setPersistenceFactoryForTesting(PersistenceFactory factory);

    FollowupTimelineCard(const QString& contactId, const std::optional<QString>& userId,
                         QWidget* parent = nullptr);
    ~FollowupTimelineCard() override;

    // Geometry of a card of inner width w: the gap, the slot width and slot i's centre.
    static double gapFor(double width);
    static double slotWidthFor(double width);
    static QPointF slotCenter(int index, double slotWidth, double gap);
    // The stage a stored value shows (limited to 0..3).
    static int clampStage(qint64 stored);
    // Whether a release with the card's centre moved by offset from its slot snaps onto the
    // next slot (a straight distance of at most 24 to its centre). Never at the last stage.
    static bool releaseSnaps(int stage, QPointF offset, double slotWidth, double gap);
    // The track: solid accent segments drawn up to progress p, dashed ones for stages not
    // reached, and nodes that grow as the track reaches them.
    static void paintTrack(QPainter& painter, const QRectF& box, int stage, double progress, double slotWidth,
                           double gap, double widthScale, const KorvaColors& colors,
                           const QColor& trackAccent);
    static QColor trackAccent();

    int stage() const { return _stage; }
    std::optional<int> failedTarget() const { return _flow.failedChange; }
    bool isDragging() const { return _dragging; }
    bool driversRunning() const;
    // Where the drag card sits, relative to the current stage's slot.
    QPointF cardOffset() const;
    // The eased draw progress of the track (1 at rest).
    double drawProgress() const;
    double slotWidth() const { return _slotWidth; }
    double gap() const { return _gap; }

    // The pan on the drag card.
    void onDragStart();
    void onDragUpdate(QPointF delta);
    void onDragEnd();
    // Glides the card to target and stores it; only the next stage is accepted.
    void snapTo(int target);
    // Lays the slots out for a track of this width (the board calls it on every resize).
    void layoutFor(double width);
    // The window's size as last reported; a change during a drag or a spring-back puts the
    // card back on its slot.
    void windowSizeChanged(QSize size);

    QWidget* board() const;

Q_SIGNALS:
    void stateChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    std::shared_ptr<StagePersistence> makePersistence() const override;
    void clearShown() override;
    void showLoaded(const qint64& stored) override { _stage = clampStage(stored); }
    void showRefreshed(const std::optional<qint64>& stored) override;
    void repeatChange(const int& target) override { snapTo(target); }
    // A drag or its animations put a read again off too.
    bool movingNow() const override { return _dragging || driversRunning(); }
    void sync() override;
    void retranslate() override;

private:
    bool busy() const;
    void queuePendingRefresh();
    QCoro::Task<void> runWrite(Generation::Ticket sequence, std::shared_ptr<StagePersistence> persistence,
                               QString key, int target);
    void afterStored(Generation::Ticket sequence, int target);
    void startSettle(QPointF from, QPointF to);
    void stopSettle();
    std::optional<int> legalTarget() const;
    bool dragAllowed() const;

    int _stage = 0;
    bool _refreshQueued = false;
    bool _dragging = false;
    QPointF _dragOffset;
    QPointF _settleFrom;
    QPointF _settleTo;
    double _slotWidth = 0;
    double _gap = 0;
    std::optional<QSize> _windowSize;
    QWidget* _watchedWindow = nullptr;
    QVariantAnimation* _settle = nullptr;
    QVariantAnimation* _draw = nullptr;
    double _drawValue = 1.0;
    std::function<void()> _afterSettle;
    std::unique_ptr<TimerSource::Timer> _pause;

    QLabel* _note = nullptr;
    KorvaActivitySpinner* _spinner = nullptr;
    TimelineBoard* _board = nullptr;
};

} // namespace korva
