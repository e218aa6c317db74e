#pragma once

// The scrolling history of the chat body: a list view over ChatRowsModel with the bubble
// delegate. It keeps the reading position steady when rows go in above it (older pages, the
// loading row), stays at the newest message when it was there, asks for the next older page
// when its top edge shows (a list too short to scroll included), and turns presses on the
// painted bubbles into the agent's intents.

#include "models/message_model.h"
#include "utils/timer_source.h"
#include "views/chat/bubble_layout.h"

#include <QListView>
#include <QPersistentModelIndex>
#include <QVariantAnimation>

#include <memory>

namespace korva {

class ChatRowsModel;
class MessageBubbleDelegate;

class MessageListView : public QListView {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;

    explicit MessageListView(ChatRowsModel* rows, QWidget* parent = nullptr);
    ~MessageListView() override;

    MessageBubbleDelegate* bubbleDelegate() const { return _delegate; }
    ChatRowsModel* rows() const { return _rows; }

    // Drops every layout and lays the rows out again, keeping the reading position.
    void relayoutAll();
    // Runs a pending layout now (rows, scroll range and the kept position).
    void settleLayout() { executeDelayedItemsLayout(); }
    bool isAtBottom() const;
    void scrollToNewest();
    // Scrolls until the row shows (centred); false when no row has the id.
    bool scrollToMessageId(const QString& id);
    // Brings a row into view: alignment 0 puts it against the newest (bottom) edge, 1 against
    // the top, 0.5 in the middle; over durationMs with an ease-in-out curve (0: at once).
    void scrollToRow(int row, double alignment, int durationMs);

    // Where a point of the viewport falls: the row and the part of its bubble.
    struct Hit {
        int row = -1;
        MessageModelPtr message;
        BubbleHit part = BubbleHit::none;
        QRectF partRect; // in viewport coordinates
    };
    Hit hitAt(QPoint viewportPos) const;

    void doItemsLayout() override;

Q_SIGNALS:
    void loadOlderRequested();
    void messageMenuRequested(const korva::MessageModelPtr& message, QPoint globalPos);
    void resendRequested(const korva::MessageModelPtr& message);
    void sendErrorDetailsRequested(const korva::MessageModelPtr& message);
    void translationMenuRequested(const korva::MessageModelPtr& message, QPoint globalPos);
    void quotedMessageRequested(const QString& quotedId); // scroll to it
    void quotedMediaRequested(const korva::MessageModelPtr& quoted);
    void quotedAudioToggled(const QString& url, const QString& playerKey);
    // A click on the content of a media bubble: its area, URL and player key.
    void mediaActivated(const korva::MessageModelPtr& message, korva::MediaArea area, const QString& url,
                        const QString& playerKey, QPointF posInContent);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void captureAnchor();
    void restoreAnchor();
    struct Anchor;
    const Anchor* liveAnchor() const;
    void layoutRowsComingIntoView();
    void maybeLoadOlder();
    bool visibleHeightsStale() const;
    void onLongPress();
    void activate(const Hit& hit, bool secondary, QPoint globalPos);
    void updateCursor(QPoint pos);

    ChatRowsModel* _rows;
    MessageBubbleDelegate* _delegate;
    // The reading position to keep across a change of rows.
    bool _anchorPending = false;
    bool _stickToBottom = true;
    // The rows in view and their tops, first to last: the first that is still there holds
    // the position (the top one may go when a server page replaces the cached rows).
    struct Anchor {
        QPersistentModelIndex index;
        int top = 0;
    };
    QList<Anchor> _anchors;
    int _pagedAtCount = -1;
    bool _laying = false;
    // The press in progress.
    Hit _press;
    QPoint _pressPos;
    Qt::MouseButton _pressButton = Qt::NoButton;
    bool _longPressed = false;
    std::unique_ptr<TimerSource::Timer> _longPress;
    int _hoverRow = -1;
    BubbleHit _hoverPart = BubbleHit::none;
    QVariantAnimation _spinner;
    QVariantAnimation _scroll;
};

} // namespace korva
