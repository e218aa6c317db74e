/*
 * Slides a black page over its parent widget and out again, and builds the grey column of a
 * warning triangle above a text. One animated value, the page's left edge as a fraction of the
 * parent's width, drives both directions: present() runs it from 1 to 0, dismiss() from the
 * current position to 1. _closing tells the two runs apart, so only the end of the second emits
 * dismissed() and schedules the deletion. Size changes of the page or its parent go through
 * relayout(), which ends in bodyResized().
 */
#include "views/chat/media_page.h"

#include "l10n/app_translations.h"
#include "views/chat/media_glyphs.h"

#include "kit/korva_text.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace korva {

namespace {

const QColor kErrorGrey(0x8E, 0x8E, 0x93);

class Triangle : public QWidget {
public:
    Triangle(int side, QWidget* parent)
        : QWidget(parent) {
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        glyphs::warningTriangle(p, QRectF(rect()), kErrorGrey);
    }
};

} // namespace

// The key is translated here, so callers pass a translation key and not finished text. Since
// adjustSize() already gives the column its natural size, a caller can centre it without a layout
// around it.
QWidget* makeMediaErrorColumn(const QString& key, QWidget* parent) {
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(new Triangle(60, column), 0, Qt::AlignHCenter);
    auto* text = new QLabel(AppTranslations::tr(key), column);
    // A QLabel otherwise guesses the format and would render text that looks like markup.
    text->setTextFormat(Qt::PlainText);
    text->setFont(text::font(14));
    QPalette pal = text->palette();
    pal.setColor(QPalette::WindowText, kErrorGrey);
    text->setPalette(pal);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    column->adjustSize();
    return column;
}

namespace {

class TopBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 128)); }
};

// The white cross, in a filled circle for the viewer (size 30) or bare for the player (24).
class CloseButton : public QAbstractButton {
public:
    CloseButton(const double* glyph, QWidget* parent)
        : QAbstractButton(parent)
        , _glyph(glyph) {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(44, 44);
        setAccessibleName(AppTranslations::tr(QStringLiteral("media_close")));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double s = *_glyph;
        // Centres the glyph in the 44 pixel button: size 30 starts at (44 - 30) / 2 = 7, size 24
        // at 10. In the circle the cross is inset by 30 * 0.15 = 4.5 on each side, leaving 21.
        const QRectF r((width() - s) / 2, (height() - s) / 2, s, s);
        if (s >= 30) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 51));
            p.drawEllipse(r);
            glyphs::cross(p, r.adjusted(s * 0.15, s * 0.15, -s * 0.15, -s * 0.15), Qt::white, 2);
        } else {
            glyphs::cross(p, r, Qt::white, 2.2);
        }
    }

private:
    // Points at the page's _closeGlyph, so a size set after construction is picked up by the next
    // paint.
    const double* _glyph;
};

} // namespace

MediaPage::MediaPage(QWidget* window)
    : QWidget(window) {
    // Qt no longer clears the background first, so paintEvent() has to keep filling the whole
    // rect.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    _body = new QWidget(this);
    _bar = new TopBar(this);
    _close = new CloseButton(&_closeGlyph, _bar);
    _close->setObjectName(QStringLiteral("media_page_close"));
    connect(static_cast<QAbstractButton*>(_close), &QAbstractButton::clicked, this, &MediaPage::dismiss);
    _slide.setDuration(kSlideMs);
    _slide.setEasingCurve(QEasingCurve::OutCubic);
    connect(&_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (parentWidget())
            move(int(v.toDouble() * parentWidget()->width()), 0);
    });
    // Fires after the slide in too, where _closing is still false and nothing happens.
    connect(&_slide, &QVariantAnimation::finished, this, [this] {
        if (_closing) {
            Q_EMIT dismissed();
            deleteLater();
        }
    });
    // A child gets no event when its parent resizes, so the page watches for it in eventFilter().
    if (window)
        window->installEventFilter(this);
    // During construction bodyResized() resolves to the empty base version; a subclass is first
    // called by a later relayout().
    relayout();
}

void MediaPage::present() {
    // Placed just past the right edge before show(), so the page is not seen at its final place
    // before the slide starts.
    if (parentWidget())
        setGeometry(parentWidget()->width(), 0, parentWidget()->width(), parentWidget()->height());
    show();
    raise();
    setFocus();
    _slide.setStartValue(1.0);
    _slide.setEndValue(0.0);
    _slide.start();
}

void MediaPage::dismiss() {
    if (_closing)
        return;
    // Set before anything else, so that a second close click or Escape during the slide out
    // neither runs release() again nor restarts the animation.
    _closing = true;
    release();
    _slide.stop();
    // Starts where the page stands, so closing during the slide in does not jump: x 300 in a
    // parent 1200 wide gives 0.25. The width test avoids a division by zero.
    _slide.setStartValue(parentWidget() && parentWidget()->width() > 0 ? double(x()) / parentWidget()->width()
                                                                       : 0.0);
    _slide.setEndValue(1.0);
    _slide.start();
}

void MediaPage::relayout() {
    // resize() can re-enter through resizeEvent(); by then the sizes match, which ends the
    // recursion.
    if (parentWidget() && size() != parentWidget()->size())
        resize(parentWidget()->size());
    _bar->setGeometry(0, 0, width(), kBarHeight);
    _close->move(8, (kBarHeight - _close->height()) / 2);
    _body->setGeometry(0, 0, width(), height());
    // The body spans the full height and lies under the bar too, so the bar must stay on top to be
    // seen and clicked.
    _bar->raise();
    bodyResized();
}

void MediaPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

bool MediaPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        relayout();
    return QWidget::eventFilter(watched, event);
}

bool MediaPage::event(QEvent* event) {
    // Escape is the page's own: the window's Escape shortcut beneath must not fire for it.
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        // Once the override is accepted, Qt delivers Escape as an ordinary key press, which
        // keyPressEvent() turns into dismiss().
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void MediaPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MediaPage::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Qt::black);
}

} // namespace korva
