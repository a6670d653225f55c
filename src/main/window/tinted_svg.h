#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>

namespace easelry::shell {

// Draws an SVG document as a mask in one colour: every drawn pixel takes `color`
// and keeps the drawing's own coverage, so a line drawing's stroke colour never
// shows. The drawing is scaled to fit the item, keeping its proportions.
class TintedSvg : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QUrl source READ source WRITE set_source NOTIFY sourceChanged)
    Q_PROPERTY(QColor color READ color WRITE set_color NOTIFY colorChanged)
    // False when the source could not be read as SVG.
    Q_PROPERTY(bool valid READ valid NOTIFY sourceChanged)

public:
    explicit TintedSvg(QQuickItem* parent = nullptr);

    QUrl source() const { return source_; }
    void set_source(const QUrl& source);
    QColor color() const { return color_; }
    void set_color(const QColor& color);
    bool valid() const { return !document_.isEmpty(); }

    void paint(QPainter* painter) override;

signals:
    void sourceChanged();
    void colorChanged();

private:
    QUrl source_;
    QByteArray document_;
    QColor color_ = Qt::black;
    QImage mask_;  // coverage at the last painted size
};

}  // namespace easelry::shell
