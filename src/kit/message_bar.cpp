/*
 * Shows a short notice as a child widget along the bottom edge of a window. showIn() removes older
 * bars from that window, builds and places a new one, and sets a timer that hides and deletes it.
 * The bar also watches its window, and each resize runs place() again, so its height follows the
 * wrapping of the text.
 */
#include "kit/message_bar.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace korva {

// The window must not be null; showIn() checks this before it builds a bar.
MessageBar::MessageBar(QWidget* window, const QString& text)
    : QWidget(window)
    , _label(new QLabel(this)) {
    setObjectName(QStringLiteral("korvaMessageBar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    _label->setTextFormat(Qt::PlainText);
    _label->setWordWrap(true);
    _label->setText(text);
    QPalette palette = _label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    _label->setPalette(palette);
    QFont font = _label->font();
    font.setPixelSize(14);
    _label->setFont(font);
    layout->addWidget(_label);
    window->installEventFilter(this);
}

MessageBar* MessageBar::showIn(QWidget* window, const QString& text, std::chrono::milliseconds duration) {
    if (!window)
        return nullptr;
    for (MessageBar* old : window->findChildren<MessageBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Deletion waits for the event loop, so hiding is what takes the old bar off the screen at
        // once.
        old->hide();
        old->deleteLater();
    }
    auto* bar = new MessageBar(window, text);
    bar->place();
    bar->show();
    bar->raise();
    // The bar is the timer's context: if a newer notice or its window deletes it first, the
    // callback does not run and the pointer is not used.
    QTimer::singleShot(duration, Qt::PreciseTimer, bar, [bar] {
        bar->hide();
        bar->deleteLater();
    });
    return bar;
}

QWidget* MessageBar::targetWindow() {
    // A window that is closing can still be the active one for a moment.
    if (QWidget* active = QApplication::activeWindow(); active && active->isVisible())
        return active;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows)
        if (w->isVisible() && w->isWindow() && w->windowType() != Qt::ToolTip &&
            w->windowType() != Qt::Popup && w->windowType() != Qt::Desktop)
            return w;
    return nullptr;
}

QString MessageBar::text() const {
    return _label->text();
}

void MessageBar::place() {
    QWidget* window = parentWidget();
    const int width = window->width();
    // Wrapped text grows taller as the window narrows, so the height is asked for this very width.
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                     : layout()->totalSizeHint().height();
    setGeometry(0, window->height() - height, width, height);
}

void MessageBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
}

bool MessageBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

} // namespace korva
