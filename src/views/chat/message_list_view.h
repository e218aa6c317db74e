#pragma once

// The scrolling history of the chat body: a view over ChatRowsModel with the bubble delegate.
// It keeps the reading position steady when rows go in above it (older pages, the loading
// row), stays at the newest message when it was there, asks for the next older page when its
// top edge shows (a list too short to scroll included), and turns presses on the painted
// bubbles into the agent's intents.
//
// It places its rows itself (the list view's own layout, which asks every row for its size at
// every change, never runs): one height per row, kept in step with the rows' signals (a new
// message adds one height, a changed one replaces its own and its follower's), so a change
// never walks the whole list. Rows far from the viewport carry guessed heights; the rows in
// view, and those about to come into view, get their laid-out heights.

#include "models/message_model.h"
#include "utils/timer_source.h"
#include "views/chat/bubble_layout.h"

#include <QListView>
#include <QPersistentModelIndex>
#include <QVariantAnimation>

#include <memory>
#include <vector>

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

    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void doItemsLayout() override;
    void reset() override;
    // The height of every row's content together (laid-out and guessed heights).
    int contentHeight() const;
    // How many times a layout pass started while another ran (it is run after, never inside).
    int nestedLayoutRequests() const { return _nestedLayouts; }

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
    QModelIndex moveCursor(CursorAction, Qt::KeyboardModifiers) override { return {}; }
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect&, QItemSelectionModel::SelectionFlags) override {}
    QRegion visualRegionForSelection(const QItemSelection&) const override { return {}; }
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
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
    struct Anchor;
    const Anchor* liveAnchor() const;
    void placeRows();
    void placeAtBottom();
    void maybeLoadOlder();
    // Row geometry: heights per row, tops worked out on demand from the first changed row.
    void rebuildHeights();
    void setRowHeight(int row, int height);
    void refreshRowHeight(int row);
    void makeExact(int row);
    void setExactHeight(int row, int height);
    int rowTop(int row) const;
    int rowAtY(int y) const;
    void ensureTops() const;
    // Lays out the rows in view from the first one down (its top stays); true when one moved.
    bool exactHeightsInView();
    void updateScrollRange();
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
    bool _layoutAgain = false;
    int _nestedLayouts = 0;
    std::vector<int> _heights;
    mutable std::vector<int> _tops; // size rows + 1 once worked out
    mutable int _topsValidUpTo = 0; // _tops[0.._topsValidUpTo] hold
    bool _heightsStale = true;      // every height is guessed again at the next layout
    qint64 _exactSum = 0;           // of the laid-out heights given since, for the next guess
    int _exactCount = 0;
    int _pendingRemove = -1;
    int _pendingRemoveCount = 0;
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
