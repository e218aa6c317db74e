/*
 * Mirrors the router's stack as child widgets. A pushed entry is built into a slot, and a removed
 * one is torn down, at once or after an exit animation. Live slots stay in stack order in one
 * list, while popped pages still animating out wait in a second. Both paths call restack(), which
 * alone decides geometry, visibility and stacking. Animations come from process-wide hooks, one
 * per transition kind, which must be set before a page of that kind is built.
 */
#include "app/page_host.h"

#include "utils/logger.h"

#include <QApplication>
#include <QHash>
#include <QResizeEvent>
#include <QVariantAnimation>

namespace korva {

namespace {
const LogTag kPageHostLog{QStringLiteral("Router"), &lcFramework};
} // namespace

namespace {
QHash<int, TransitionHook>& hooks() {
    static QHash<int, TransitionHook> table;
    return table;
}
// The result points into the table, so it must not be kept across a later setTransitionHook().
const TransitionHook* hookFor(RouteTransition::Kind kind) {
    auto it = hooks().constFind(static_cast<int>(kind));
    return it == hooks().constEnd() ? nullptr : &it.value();
}
} // namespace

void PageHost::setTransitionHook(RouteTransition::Kind kind, TransitionHook hook) {
    hooks().insert(static_cast<int>(kind), std::move(hook));
}

PageHost::PageHost(Router& router, QWidget* parent)
    : QWidget(parent)
    , _router(router) {
    connect(&router, &Router::entryPushed, this, &PageHost::build);
    connect(&router, &Router::entryRemoved, this, &PageHost::teardown);
    // Entries pushed before this host existed sent it no signal; they are built here from the
    // bottom up.
    for (const auto& entry : router.stack())
        build(entry);
}

PageHost::~PageHost() = default;

QWidget* PageHost::pageFor(RouteEntryId entry) const {
    for (const auto& slot : _slots) {
        if (slot.entry.id == entry)
            return slot.page;
    }
    return nullptr;
}

QWidget* PageHost::currentPage() const {
    return _slots.isEmpty() ? nullptr : _slots.last().page.data();
}

QList<QWidget*> PageHost::visiblePages() const {
    QList<QWidget*> shown;
    for (const auto* list : {&_slots, &_closing}) {
        for (const auto& slot : *list) {
            // Asks whether the frame would show if this host did, so the answer is also right
            // before the window itself is shown.
            if (slot.frame && slot.frame->isVisibleTo(this))
                shown.append(slot.page);
        }
    }
    return shown;
}

void PageHost::build(const RouteEntry& entry) {
    const RouteDefinition* route = _router.definition(entry.name);
    std::unique_ptr<QWidget> page;
    if (route && route->page) {
        try {
            page = route->page(entry);
        } catch (const std::exception& error) {
            Logger::e(kPageHostLog, QStringLiteral("page build failed: ") + entry.name, error);
        }
    }
    // A failed or missing page still gets an empty widget, so that each entry has a slot and the
    // slots stay in step with the router's stack.
    if (!page)
        page = std::make_unique<QWidget>();

    Slot slot;
    slot.entry = entry;
    slot.transition = route ? route->transition : RouteTransition{};
    slot.page = page.get();
    const TransitionHook* hook = hookFor(slot.transition.kind);
    QWidget* frame = page.release();
    if (hook && hook->wrap) {
        // The wrapper must adopt the page as its child: from here on only the outermost frame is
        // given a parent, shown, hidden and deleted, while slot.page still names the page itself.
        if (QWidget* wrapper = hook->wrap(frame))
            frame = wrapper;
    }
    frame->setParent(this);
    slot.frame = frame;
    _slots.append(slot);
    restack();
    animate(_slots.last(), false);
}

void PageHost::teardown(const RouteEntry& entry, bool popped) {
    for (qsizetype i = 0; i < _slots.size(); ++i) {
        if (_slots[i].entry.id != entry.id)
            continue;
        Slot slot = _slots.takeAt(i);
        if (slot.frame) {
            // A leaving page takes no more input, even while it animates out.
            slot.frame->setAttribute(Qt::WA_TransparentForMouseEvents);
            // Ignoring the mouse does not stop the keyboard; without this, keys would still go to
            // the leaving page.
            if (QWidget* focused = QApplication::focusWidget();
                focused && (focused == slot.frame || slot.frame->isAncestorOf(focused)))
                focused->clearFocus();
        }
        // Only a popped page that was given an animation leaves gradually. Entries removed in
        // another way, and pages without one, go at once.
        if (popped && slot.animation) {
            _closing.append(slot);
            restack();
            animate(_closing.last(), true);
        } else {
            if (slot.animation)
                slot.animation->stop();
            if (slot.frame) {
                slot.frame->hide();
                // Deferred, because the removal may have been asked for by a signal handler of a
                // widget inside this very page.
                slot.frame->deleteLater();
            }
            restack();
        }
        return;
    }
}

void PageHost::animate(Slot& slot, bool closing) {
    const TransitionHook* hook = hookFor(slot.transition.kind);
    // Returning here leaves slot.animation null, which teardown() later reads as no exit
    // animation.
    if (!hook || !hook->update || slot.transition.duration.count() <= 0 || !slot.frame)
        return;
    const auto update = hook->update;
    QPointer<QWidget> frame = slot.frame;
    if (!slot.animation) {
        auto* animation = new QVariantAnimation(this);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animation->setDuration(static_cast<int>(slot.transition.duration.count()));
        connect(
            animation, &QVariantAnimation::valueChanged, this, [animation, frame, update](const QVariant& v) {
                // Values outside a running animation are ignored; the finished handler sends the
                // end state itself.
                if (!frame || animation->state() != QAbstractAnimation::Running)
                    return;
                const bool reverse = animation->direction() == QAbstractAnimation::Backward;
                update(frame, v.toDouble(), reverse ? TransitionStatus::Reverse : TransitionStatus::Forward);
            });
        // One animation serves both ways, so its direction tells an arrival from a departure:
        // forward ends with the page taking clicks, backward with its removal.
        connect(animation, &QVariantAnimation::finished, this, [this, animation, frame, update] {
            const bool dismissed = animation->direction() == QAbstractAnimation::Backward;
            if (frame)
                update(frame, dismissed ? 0.0 : 1.0,
                       dismissed ? TransitionStatus::Dismissed : TransitionStatus::Completed);
            if (!dismissed) {
                if (frame)
                    frame->setAttribute(Qt::WA_TransparentForMouseEvents, false);
                return;
            }
            // The slot leaves the list before its frame is deleted, so the restack() below cannot
            // show the frame again.
            for (qsizetype i = 0; i < _closing.size(); ++i) {
                if (_closing[i].animation == animation) {
                    _closing.removeAt(i);
                    break;
                }
            }
            if (frame) {
                frame->hide();
                frame->deleteLater();
            }
            animation->deleteLater();
            restack();
        });
        slot.animation = animation;
    }
    QVariantAnimation* animation = slot.animation;
    if (closing) {
        animation->setDirection(QAbstractAnimation::Backward);
        // A page popped while still coming in turns round where it is: at 120 of 300 ms it needs
        // 120 ms to go back. One that had fully arrived is started again from the end.
        if (animation->state() != QAbstractAnimation::Running) {
            update(frame, 1.0, TransitionStatus::Reverse);
            animation->start();
        }
    } else {
        // A page that is still coming in takes no clicks yet.
        frame->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        // Applied before the first tick, so the page is not painted in its final state first.
        update(frame, 0.0, TransitionStatus::Forward);
        animation->setDirection(QAbstractAnimation::Forward);
        animation->start();
    }
}

void PageHost::restack() {
    // From the top down, pages stay shown until the first opaque one.
    bool covered = false;
    for (qsizetype i = _slots.size() - 1; i >= 0; --i) {
        QWidget* frame = _slots[i].frame;
        if (!frame)
            continue;
        frame->setGeometry(rect());
        frame->setVisible(!covered);
        // With opaque A and B below a non-opaque C, C and B are shown and A is hidden. An opaque
        // page covers those below it even while it is still animating in.
        if (_slots[i].transition.opaque)
            covered = true;
    }
    for (const auto& slot : _slots) {
        if (slot.frame)
            slot.frame->raise();
    }
    // Raised last, so a leaving page animates above the page it uncovers.
    for (const auto& slot : _closing) {
        if (slot.frame) {
            slot.frame->setGeometry(rect());
            slot.frame->show();
            slot.frame->raise();
        }
    }
}

void PageHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The frames are in no layout, so they follow the host's size only through this call.
    restack();
}

} // namespace korva
