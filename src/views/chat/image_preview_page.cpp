/*
 * Puts one chat picture on a zoomable view and swaps between that view, a spinner and an error
 * column as loading goes on. The page subscribes to the cache's change signal and then asks for
 * the picture; a signal for its own URL runs the same refresh() again, which settles what is
 * visible. The zoom view stores only a factor relative to the fitted size. Each new picture, zoom
 * step or resize rebuilds the transform from that factor and the current viewport, so the picture
 * stays fitted without the page's help.
 */
#include "views/chat/image_preview_page.h"

#include "kit/korva_activity_spinner.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace korva {

// --- zoom view ---------------------------------------------------------------------------

double ImageZoomView::clampZoom(double zoom) {
    // NaN would pass through std::clamp unchanged, because its comparisons are all false, and
    // would then spoil the transform. Infinity also resets to the fitted size instead of going to
    // the maximum.
    if (!std::isfinite(zoom))
        return 1;
    return std::clamp(zoom, kMinZoom, kMaxZoom);
}

ImageZoomView::ImageZoomView(QWidget* parent)
    : QGraphicsView(parent)
    , _scene(new QGraphicsScene(this)) {
    setScene(_scene);
    setFrameShape(QFrame::NoFrame);
    setBackgroundBrush(Qt::black);
    setDragMode(QGraphicsView::ScrollHandDrag);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setRenderHint(QPainter::SmoothPixmapTransform);
    setAlignment(Qt::AlignCenter);
}

void ImageZoomView::setPicture(const QPixmap& picture) {
    if (!_item) {
        _item = _scene->addPixmap(picture);
        _item->setTransformationMode(Qt::SmoothTransformation);
    } else {
        _item->setPixmap(picture);
    }
    // The scene reaches beyond the picture so a zoomed-out picture can still be dragged.
    const QRectF r = _item->boundingRect();
    _scene->setSceneRect(r.adjusted(-r.width(), -r.height(), r.width(), r.height()));
    // The scale must be set before centring, since centerOn() works out the scroll position from
    // the current transform.
    apply();
    centerOn(_item);
}

bool ImageZoomView::hasPicture() const {
    return _item && !_item->pixmap().isNull();
}

// The smaller of the two side ratios makes the whole picture fit, and the zoom multiplies it. A
// 1000x500 picture in an 800x600 viewport gives min(0.8, 1.2) = 0.8, so zoom 2 shows it at 1.6. A
// picture smaller than the viewport is scaled up to fit.
double ImageZoomView::displayScale() const {
    if (!hasPicture())
        return 1;
    const QSizeF picture = _item->pixmap().deviceIndependentSize();
    const QSizeF space = viewport()->size();
    // Avoids dividing by an empty picture size, and a scale of zero while the viewport has no area
    // yet.
    if (picture.isEmpty() || space.isEmpty())
        return _zoom;
    return std::min(space.width() / picture.width(), space.height() / picture.height()) * _zoom;
}

void ImageZoomView::setZoom(double zoom) {
    _zoom = clampZoom(zoom);
    apply();
}

void ImageZoomView::apply() {
    const double s = displayScale();
    setTransform(QTransform::fromScale(s, s));
}

// One wheel notch is 120 units and multiplies the zoom by 1.2; finer devices send fractions of a
// notch, so 30 units give about 1.05. Going up and down by the same amount cancels out unless a
// limit was hit: eight notches from 1 would reach 4.3 and stop at 4. The base handler is not
// called, because it would scroll the view as well.
void ImageZoomView::wheelEvent(QWheelEvent* event) {
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        setZoom(_zoom * std::pow(1.2, steps));
    event->accept();
}

void ImageZoomView::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    // The fitted scale depends on the viewport, so it is derived again here; the zoom factor
    // itself stays as the user left it.
    apply();
}

// --- page --------------------------------------------------------------------------------

ImagePreviewPage* ImagePreviewPage::open(QWidget* context, const QString& url, ImageCache* cache) {
    auto* page = new ImagePreviewPage(context ? context->window() : nullptr, url,
                                      cache ? cache : &ImageCache::instance());
    page->present();
    return page;
}

ImagePreviewPage::ImagePreviewPage(QWidget* window, QString url, ImageCache* cache)
    : MediaPage(window)
    , _url(std::move(url))
    , _cache(cache) {
    setObjectName(QStringLiteral("image_preview_page"));
    auto* layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    _view = new ImageZoomView(body());
    layout->addWidget(_view);
    _spinner = new KorvaActivitySpinner(10, Qt::white, body());
    _error = makeMediaErrorColumn(QStringLiteral("image_load_failed"), body());
    // Connected before the first refresh(), so that no change is missed once that call has started
    // the loading.
    connect(_cache, &ImageCache::changed, this, [this](const QString& changed) {
        if (changed == _url)
            refresh();
    });
    refresh();
}

// A fixed size, independent of the window, so resizing never asks the cache for another variant.
// pixmap() and status() must be given the same size and mode, or they would speak about different
// variants.
QSize ImagePreviewPage::requestSize() const {
    return {kMaxSide, kMaxSide};
}

void ImagePreviewPage::refresh() {
    // The cache is held by a QPointer, which turns null if the cache is destroyed before the page.
    if (!_cache)
        return;
    // pixmap() comes before status() because asking is what starts the load or fails a refused
    // address; status() then reports the state which that request left behind.
    const QPixmap picture = _cache->pixmap(_url, requestSize(), ImageCache::Mode::fit);
    _status = picture.isNull() ? _cache->status(_url, requestSize(), ImageCache::Mode::fit)
                               : ImageCache::Status::ready;
    // Only the first picture is taken. Setting it again on a later change signal would centre the
    // view and lose the place the user had dragged to.
    if (_status == ImageCache::Status::ready && !_view->hasPicture())
        _view->setPicture(picture);
    _view->setVisible(_status == ImageCache::Status::ready);
    _spinner->setVisible(_status == ImageCache::Status::loading);
    _error->setVisible(_status == ImageCache::Status::failed);
    bodyResized();
}

void ImagePreviewPage::bodyResized() {
    // Both pointers are null until the constructor has created the widgets, so an earlier call has
    // nothing to place.
    if (!_spinner || !_error)
        return;
    const QPoint centre = body()->rect().center();
    _spinner->adjustSize();
    _spinner->move(centre - QPoint(_spinner->width() / 2, _spinner->height() / 2));
    _error->move(centre - QPoint(_error->width() / 2, _error->height() / 2));
}

} // namespace korva
