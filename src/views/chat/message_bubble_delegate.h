#pragma once

// Paints the chat body's rows and answers their sizes from one layout per message, kept
// while the message, its neighbour's date and the column width stay as they were: a size
// query is a hash look-up, and a layout is made again only for a message that changed (a new
// row width of the same column width moves the kept layout).

#include "views/chat/bubble_layout.h"
#include "views/chat/bubble_media.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>

namespace korva {

class ChatRowsModel;

class MessageBubbleDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QuoteFinder = std::function<MessageModelPtr(const QString& id)>;

    MessageBubbleDelegate(ChatRowsModel* rows, QObject* parent = nullptr);

    void setViewer(const BubbleViewer& viewer);
    const BubbleViewer& viewer() const { return _viewer; }
    // Finds a quoted message; without one the rows' own id index is asked.
    void setQuoteFinder(QuoteFinder finder);
    void setMedia(BubbleMedia* media) { _media = media; }
    BubbleMedia* media() const { return _media; }
    // The row width (the viewport's). True when rows must change height for it.
    bool setRowWidth(double width);
    double rowWidth() const { return _width; }
    // The tappable part under the mouse, drawn in its hover look.
    void setHovered(int row, BubbleHit part) {
        _hoverRow = row;
        _hoverPart = part;
    }
    // The loading row's spinner phase, 0..1.
    void setSpinnerPhase(double phase) { _phase = phase; }

    // The layout of a row at the current width; null for the loading row and for none.
    const BubbleLayout* layoutForRow(int row) const;
    // The height the view gives a row: its layout's once it has one, else a guess (rows far
    // from the viewport are never laid out just to be counted).
    int rowHeight(int row) const;
    // The laid-out height, laying the row out when needed.
    int exactRowHeight(int row) const;
    bool hasLayout(int row) const;

    // A message changed, went away, or everything must be laid out again.
    void forget(const MessageModel* message);
    void forgetUnresolvedQuotes();
    void clear();
    int cachedLayouts() const;
    // How many layouts were made (for the tests and the figures).
    quint64 layoutsMade() const { return _made; }
    // How many row heights were asked for (a pass over every row asks as many as there are).
    quint64 heightQueries() const { return _asked; }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

Q_SIGNALS:
    // A painted row turned out taller or shorter than the view had it: lay out again.
    void rowHeightsStale() const;

public:
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    struct Entry {
        std::weak_ptr<MessageModel> message;  // the key's object, so a reused address never matches
        std::shared_ptr<BubbleLayout> layout; // none: the height is a guess
        int height = 0;
        double width = 0;
        double column = 0;
        bool showDate = false;
        bool unresolvedQuote = false;
    };
    bool showDateFor(int row, const MessageModelPtr& m) const;
    const Entry* entryFor(int row) const;

    ChatRowsModel* _rows;
    BubbleViewer _viewer;
    QuoteFinder _finder;
    QPointer<BubbleMedia> _media;
    double _width = 640;
    double _phase = 0;
    int _hoverRow = -1;
    BubbleHit _hoverPart = BubbleHit::none;
    mutable QHash<const MessageModel*, Entry> _entries;
    mutable QSet<const MessageModel*> _unresolved; // entries whose quote was not found
    mutable quint64 _made = 0;
    mutable quint64 _asked = 0;
};

} // namespace korva
