#pragma once

// The small floating menu of a message: copy, quote, translate. It covers the window with a
// blurred, dimmed picture of it, grows in from the press point, and closes on any tap; an
// entry's action runs at once while the menu closes.

#include "models/message_model.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace korva {

enum class MessageMenuAction { copy, quote, translate };

// The entries for a message, in order: copy (raw type "text" or none, and a non-empty
// text), quote (always), translate (when offered for the message).
QList<MessageMenuAction> messageMenuEntries(const MessageModel& message, bool translateOffered);

struct MessageMenuPlacement {
    QRectF card; // in window coordinates
    QPointF growthOrigin;
    bool above = false; // opens above the press point
};

// Where the card goes in a window of the given size for a press at pos (window
// coordinates); the insets and lengths are scaled by the width and height factors.
MessageMenuPlacement placeMessageMenu(QSizeF window, QPointF pos, int entries, double topInset = 0,
                                      double bottomInset = 0, double scaleW = 1, double scaleH = 1);

class MessageContextMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 200;

    struct Entry {
        MessageMenuAction action;
        QString label;
        std::function<void()> run;
    };

    // Opens over the window of the context widget at a global press position.
    static MessageContextMenu* open(QWidget* context, QPoint globalPos, QList<Entry> entries);

    MessageContextMenu(QWidget* window, QPointF pos, QList<Entry> entries);

    const MessageMenuPlacement& placement() const { return _placement; }
    QRectF entryRect(int i) const; // window coordinates
    const QList<Entry>& entries() const { return _entries; }
    double progress() const { return _t; }
    bool isClosing() const { return _closing; }

    void dismiss();

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int entryAt(QPointF pos) const;

    QList<Entry> _entries;
    MessageMenuPlacement _placement;
    QImage _backdrop;
    QVariantAnimation _anim;
    double _t = 0;
    bool _closing = false;
    int _pressedEntry = -2;
    QPointer<QWidget> _focusBefore; // gets the keyboard back when the menu goes
};

} // namespace korva
