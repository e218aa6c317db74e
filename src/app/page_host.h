#pragma once

// Shows the router's pages, one per stack entry, stacked on top of each other. Pages below an
// opaque page are hidden (their state stays); the page below a non-opaque one stays painted.
// A page whose entry leaves the stack is hidden at once and deleted on a later event-loop turn
// (after its closing transition when it has one), never inside the call that navigated.

#include "framework/router.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace korva {

enum class TransitionStatus { Forward, Reverse, Completed, Dismissed };

// How a kind of transition draws its page; the page host drives the animation value from 0 to
// 1 (linear, over the route's duration) and back when the page is closing.
struct TransitionHook {
    // Called once when the page is built; returns the widget to stack (the page itself or a
    // wrapper that has taken the page as its child).
    std::function<QWidget*(QWidget* page)> wrap;
    // Called with every animation value and once with Completed or Dismissed at the end.
    std::function<void(QWidget* frame, double value, TransitionStatus status)> update;
};

class PageHost : public QWidget {
    Q_OBJECT
public:
    explicit PageHost(Router& router, QWidget* parent = nullptr);
    ~PageHost() override;

    // Process-wide: the drawing of a kind of transition. Without a hook the page simply shows.
    static void setTransitionHook(RouteTransition::Kind kind, TransitionHook hook);

    // The page built for the entry while the entry is on the stack.
    QWidget* pageFor(RouteEntryId entry) const;
    QWidget* currentPage() const;
    // Pages currently shown, bottom first (closing pages included).
    QList<QWidget*> visiblePages() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Slot {
        RouteEntry entry;
        RouteTransition transition;
        QPointer<QWidget> page;
        QPointer<QWidget> frame;
        QPointer<QVariantAnimation> animation;
    };

    void build(const RouteEntry& entry);
    void teardown(const RouteEntry& entry, bool popped);
    void restack();
    void animate(Slot& slot, bool closing);

    Router& _router;
    QList<Slot> _slots;
    QList<Slot> _closing;
};

} // namespace korva
