#include "views/chat/message_bubble_delegate.h"

#include "l10n/app_translations.h"
#include "views/chat/bubble_media.h"
#include "views/chat/bubble_painter.h"
#include "views/chat/chat_rows_model.h"

#include <QPainter>

namespace korva {

MessageBubbleDelegate::MessageBubbleDelegate(ChatRowsModel* rows, QObject* parent)
    : QStyledItemDelegate(parent)
    , _rows(rows) {}

void MessageBubbleDelegate::setViewer(const BubbleViewer& viewer) {
    if (viewer == _viewer)
        return;
    _viewer = viewer;
    clear();
}

void MessageBubbleDelegate::setQuoteFinder(QuoteFinder finder) {
    _finder = std::move(finder);
    clear();
}

bool MessageBubbleDelegate::setRowWidth(double width) {
    const bool columnChanged = BubbleLayout::columnWidth(width) != BubbleLayout::columnWidth(_width);
    _width = width;
    return columnChanged;
}

void MessageBubbleDelegate::forget(const MessageModel* m) {
    _entries.remove(m);
    _unresolved.remove(m);
}

int MessageBubbleDelegate::cachedLayouts() const {
    return int(
        std::count_if(_entries.begin(), _entries.end(), [](const Entry& e) { return bool(e.layout); }));
}

void MessageBubbleDelegate::forgetUnresolvedQuotes() {
    // Only the few rows that wait for a quote, never a walk over every row.
    for (const MessageModel* m : std::as_const(_unresolved)) {
        const auto it = _entries.find(m);
        if (it != _entries.end() && it->unresolvedQuote)
            _entries.erase(it);
    }
    _unresolved.clear();
}

void MessageBubbleDelegate::clear() {
    _entries.clear();
    _unresolved.clear();
}

bool MessageBubbleDelegate::showDateFor(int row, const MessageModelPtr&) const {
    // Rows run oldest first: the next older message is the row above.
    if (row <= 0 || !_rows->messageAt(row - 1))
        return true;
    return _rows->dateAt(row) != _rows->dateAt(row - 1);
}

const MessageBubbleDelegate::Entry* MessageBubbleDelegate::entryFor(int row) const {
    const MessageModelPtr& m = _rows->messageAt(row);
    if (!m)
        return nullptr;
    const bool showDate = showDateFor(row, m);
    const double column = BubbleLayout::columnWidth(_width);
    auto it = _entries.find(m.get());
    if (it != _entries.end() && it->layout && !it->message.expired() && it->showDate == showDate &&
        it->column == column) {
        // Another row width that wraps the same (the scroll bar came or went, a resize): the
        // row keeps its lines and moves its pieces, it is not laid out again.
        if (it->width != _width) {
            it->layout->moveToWidth(_width);
            it->width = _width;
        }
        return &*it;
    }

    BubbleLayoutInputs in;
    in.viewer = _viewer;
    in.showDate = showDate;
    in.dateText = _rows->dateAt(row);
    const MessageBubbleFacts facts = MessageBubbleFacts::of(*m, _viewer);
    if (!facts.quotedId.isEmpty()) {
        if (_finder) {
            in.quoted = _finder(facts.quotedId);
        } else {
            const int r = _rows->rowOfId(facts.quotedId);
            in.quoted = r >= 0 ? _rows->messageAt(r) : nullptr;
        }
    }
    auto layout = std::make_shared<BubbleLayout>(layoutBubble(*m, in, _width));
    ++_made;
    const int height = int(layout->height);
    const bool unresolved = !facts.quotedId.isEmpty() && !in.quoted;
    if (unresolved)
        _unresolved.insert(m.get());
    Entry e{m, std::move(layout), height, _width, column, showDate, unresolved};
    it = _entries.insert(m.get(), std::move(e));
    return &*it;
}

const BubbleLayout* MessageBubbleDelegate::layoutForRow(int row) const {
    const Entry* e = entryFor(row);
    return e ? e->layout.get() : nullptr;
}

int MessageBubbleDelegate::exactRowHeight(int row) const {
    if (_rows->isLoadingRow(row))
        return int(BubbleLayout::kLoadingRowHeight);
    const Entry* e = entryFor(row);
    return e ? int(e->layout->height) : 0;
}

bool MessageBubbleDelegate::hasLayout(int row) const {
    const MessageModelPtr m = _rows->messageAt(row);
    if (!m)
        return false;
    const auto it = _entries.constFind(m.get());
    return it != _entries.constEnd() && it->layout && !it->message.expired() &&
           it->column == BubbleLayout::columnWidth(_width) && it->showDate == showDateFor(row, m);
}

int MessageBubbleDelegate::rowHeight(int row) const {
    ++_asked;
    if (_rows->isLoadingRow(row))
        return int(BubbleLayout::kLoadingRowHeight);
    const MessageModelPtr& m = _rows->messageAt(row);
    if (!m)
        return 0;
    const double column = BubbleLayout::columnWidth(_width);
    auto it = _entries.find(m.get());
    if (it != _entries.end() && !it->message.expired() && it->column == column) {
        // A guess stays a guess whatever the neighbours do; a real layout holds only while the
        // row's date band is as it was laid out.
        if (!it->layout || it->showDate == showDateFor(row, m))
            return it->height;
    }
    // Not laid out: a guess, kept until the row is laid out (a layout pass asks every row). It
    // leaves the date band out: working out local dates of rows nobody looks at would cost
    // more than the rest of the pass.
    const int guess = int(estimateBubbleHeight(*m, _viewer, false, _width));
    _entries.insert(m.get(), Entry{m, nullptr, guess, _width, column, false, false});
    return guess;
}

QSize MessageBubbleDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    // The width is the view's: rows span the viewport whatever this says.
    return {1, rowHeight(index.row())};
}

void MessageBubbleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const int row = index.row();
    if (_rows->isLoadingRow(row)) {
        paintLoadingRow(*painter, QRectF(option.rect.left(), option.rect.top(), _width, option.rect.height()),
                        _phase);
        return;
    }
    const BubbleLayout* layout = layoutForRow(row);
    if (layout && int(layout->height) != option.rect.height())
        Q_EMIT rowHeightsStale();
    if (!layout || layout->hidden)
        return;
    BubblePaintEnv env;
    const MessageModelPtr m = _rows->messageAt(row);
    env.message = m.get();
    env.media = _media;
    env.now = QDateTime::currentDateTime();
    env.languageCode = bubble::uiLanguageCode();
    env.agentFirstName = _viewer.agentFirstName;
    env.hovered = row == _hoverRow ? _hoverPart : BubbleHit::none;
    painter->save();
    painter->translate(option.rect.topLeft());
    paintBubble(*painter, *layout, env);
    painter->restore();
}

} // namespace korva
