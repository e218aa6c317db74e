#pragma once

// The full-window image viewer: the picture fitted whole, zoomed between half and four times
// the fitted size and dragged around; a spinner while it loads and the warning with "image
// load failed" when it does not. Every opening starts at the fitted size.

#include "views/chat/image_cache.h"
#include "views/chat/media_page.h"

#include <QGraphicsView>
#include <QPointer>

class QGraphicsPixmapItem;
class QGraphicsScene;

namespace korva {

class KorvaActivitySpinner;

class ImageZoomView : public QGraphicsView {
    Q_OBJECT
public:
    static constexpr double kMinZoom = 0.5;
    static constexpr double kMaxZoom = 4.0;
    static double clampZoom(double zoom);

    explicit ImageZoomView(QWidget* parent = nullptr);
    void setPicture(const QPixmap& picture);
    bool hasPicture() const;
    // The zoom relative to the fitted size; 1 = fitted.
    double zoom() const { return _zoom; }
    void setZoom(double zoom);
    // The picture's scale on screen (fitted size times zoom).
    double displayScale() const;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply();
    QGraphicsScene* _scene;
    QGraphicsPixmapItem* _item = nullptr;
    double _zoom = 1;
};

class ImagePreviewPage : public MediaPage {
    Q_OBJECT
public:
    // The largest picture the viewer asks for, in device pixels.
    static constexpr int kMaxSide = 2560;

    // Opens over context's window; the URL must be allowed (else the error shows).
    static ImagePreviewPage* open(QWidget* context, const QString& url, ImageCache* cache = nullptr);

    ImagePreviewPage(QWidget* window, QString url, ImageCache* cache);

    ImageCache::Status status() const { return _status; }
    ImageZoomView* view() const { return _view; }
    KorvaActivitySpinner* spinner() const { return _spinner; }
    QWidget* errorColumn() const { return _error; }

protected:
    void bodyResized() override;

private:
    void refresh();
    QSize requestSize() const;

    QString _url;
    QPointer<ImageCache> _cache;
    ImageZoomView* _view = nullptr;
    KorvaActivitySpinner* _spinner = nullptr;
    QWidget* _error = nullptr;
    ImageCache::Status _status = ImageCache::Status::loading;
};

} // namespace korva
