/*
 * Draws an SVG as a single-colour mask for the TintedSvg item. Each URL's bytes are read once into
 * a process-wide cache, and the drawing is rendered into a coverage mask at the item's
 * device-pixel size. Each paint then fills a copy of the mask with the colour. A new source, width
 * or height discards the mask, and so does a device-pixel-ratio change that alters the pixel size;
 * a colour change only repaints.
 */
#include "main/window/tinted_svg.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QQmlFile>
#include <QQuickWindow>
#include <QSvgRenderer>
#include <QtMath>

namespace easelry::shell {

namespace {

// The icons are few and small: read each document once per process.
QByteArray load_document(const QUrl& url) {
    static QHash<QUrl, QByteArray> cache;
    if (auto it = cache.constFind(url); it != cache.cend()) return *it;
    QByteArray bytes;
    QFile file(QQmlFile::urlToLocalFileOrQrc(url));
    // At most 256 * 1024 bytes are read; a file that cannot be opened leaves the bytes empty.
    if (file.open(QIODevice::ReadOnly)) bytes = file.read(256 * 1024);
    // Unusable documents are cached as empty, so the file is never retried, valid() reports false
    // and paint draws nothing.
    if (!QSvgRenderer(bytes).isValid()) bytes.clear();
    cache.insert(url, bytes);
    return bytes;
}

}  // namespace

TintedSvg::TintedSvg(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, [this] { mask_ = {}; });
    connect(this, &QQuickItem::heightChanged, this, [this] { mask_ = {}; });
}

void TintedSvg::set_source(const QUrl& source) {
    if (source == source_) return;
    source_ = source;
    document_ = source.isEmpty() ? QByteArray() : load_document(source);
    mask_ = {};
    update();
    emit sourceChanged();
}

void TintedSvg::set_color(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
    emit colorChanged();
}

void TintedSvg::paint(QPainter* painter) {
    if (document_.isEmpty() || width() <= 0 || height() <= 0) return;
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Rounding up covers every device pixel, e.g. a 25-wide item at ratio 1.5 gives 38 pixels.
    const QSize pixels(qCeil(width() * dpr), qCeil(height() * dpr));
    if (mask_.size() != pixels) {
        QSvgRenderer renderer(document_);
        renderer.setAspectRatioMode(Qt::KeepAspectRatio);
        mask_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        mask_.fill(Qt::transparent);
        QPainter p(&mask_);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)));
    }
    // The tint goes on a copy, so the cached mask stays reusable when only the colour changes.
    QImage tinted = mask_;
    {
        QPainter p(&tinted);
        // SourceIn keeps each mask pixel's coverage and replaces its colour.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(tinted.rect(), color_);
    }
    // Setting the ratio makes the pixel-sized image map one-to-one onto the item's logical
    // rectangle.
    tinted.setDevicePixelRatio(dpr);
    painter->drawImage(QRectF(0, 0, width(), height()), tinted);
}

}  // namespace easelry::shell
