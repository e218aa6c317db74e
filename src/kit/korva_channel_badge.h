#pragma once

#include "utils/korva_channel.h"

#include <QColor>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace korva {

namespace channel_assets {
inline const QString whatsappGlyph = QStringLiteral(":/assets/channel/whatsapp_glyph.svg");
inline const QString lineGlyph = QStringLiteral(":/assets/channel/line_glyph.svg");
inline const QString globe = QStringLiteral(":/assets/icons/globe.svg");
} // namespace channel_assets

// The channel's glyph tinted with the colour: the WhatsApp or LINE glyph, else the globe.
void paintChannelGlyph(QPainter& painter, KorvaChannel channel, const QRectF& box, const QColor& color);
// The brand picture of WhatsApp (green circle) or LINE (green rounded square), untinted.
void paintChannelBrand(QPainter& painter, KorvaChannel channel, const QRectF& box);

// A small chip with the channel's glyph and name; empty and sizeless for unknown.
class KorvaChannelBadge : public QWidget {
    Q_OBJECT
public:
    explicit KorvaChannelBadge(KorvaChannel channel, QWidget* parent = nullptr);

    void setChannel(KorvaChannel channel);
    KorvaChannel channel() const { return _channel; }
    static QString labelFor(KorvaChannel channel); // "WABA", "LINE", "Site", or empty

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KorvaChannel _channel;
};

// The channel mark in a list avatar's corner: the brand picture for WhatsApp and LINE,
// the globe in the given colour otherwise.
class KorvaChannelIcon : public QWidget {
    Q_OBJECT
public:
    KorvaChannelIcon(KorvaChannel channel, double size, const QColor& color, QWidget* parent = nullptr);

    void setChannel(KorvaChannel channel);
    KorvaChannel channel() const { return _channel; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KorvaChannel _channel;
    double _size;
    QColor _color;
};

} // namespace korva
