/*
 * Paints a small picture for an icon kind from plain vector shapes. DrawBuiltInIcon prepares a
 * transparent image and a scaled painter, then Draw picks the shapes by kind, sharing Page and
 * Lines among the document-like ones. Coordinates and pen widths below are in grid units, not
 * pixels.
 */
#include "repository/builtin_icons.h"

#include "repository/icon_list.h"

#include <QPainter>
#include <QPainterPath>

namespace keepora {

namespace {

// Glyphs are drawn on a 24-unit grid and scaled, so they need no font and
// hence no running GUI application.
void Page(QPainter& p, const QColor& fill)
{
    QPainterPath page;
    page.moveTo(5, 2);
    page.lineTo(15, 2);
    page.lineTo(20, 7);
    page.lineTo(20, 22);
    page.lineTo(5, 22);
    page.closeSubpath();
    p.setPen(QPen(QColor(70, 70, 70), 1));
    p.setBrush(fill);
    p.drawPath(page);
    // The outline cuts the top right corner; these two strokes add the folded flap.
    p.drawPolyline(QPolygonF({QPointF(15, 2), QPointF(15, 7), QPointF(20, 7)}));
}

void Lines(QPainter& p, const QList<QColor>& colors)
{
    for (int i = 0; i < colors.size(); ++i) {
        p.setPen(QPen(colors[i], 1.5));
        // Four colours give lines at 10, 13, 16 and 19, below the fold at 7 and above the page's
        // edge at 22. A fifth would land on that edge.
        const qreal y = 10 + 3 * i;
        p.drawLine(QPointF(8, y), QPointF(i % 2 ? 14 : 17, y));
    }
}

void Draw(QPainter& p, int kind)
{
    const QColor grey(110, 110, 110);
    switch (kind) {
    case IconList::Text:
        Page(p, Qt::white);
        Lines(p, {grey, grey, grey, grey});
        break;
    case IconList::File:
        Page(p, QColor(205, 225, 245));
        break;
    case IconList::Folder: {
        QPainterPath folder;
        folder.moveTo(2, 6);
        folder.lineTo(9, 6);
        folder.lineTo(11, 8);
        folder.lineTo(22, 8);
        folder.lineTo(22, 20);
        folder.lineTo(2, 20);
        folder.closeSubpath();
        p.setPen(QPen(QColor(150, 110, 20), 1));
        p.setBrush(QColor(240, 200, 80));
        p.drawPath(folder);
        break;
    }
    case IconList::Image:
        p.setPen(QPen(grey, 1));
        p.setBrush(QColor(200, 230, 255));
        p.drawRect(QRectF(2.5, 4.5, 19, 15));
        // The hills and the sun have no outline, and the hills stay half a unit inside the frame
        // so as not to cover its border.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 160, 70));
        p.drawPolygon(QPolygonF(
            {QPointF(3, 19), QPointF(10, 10), QPointF(15, 16), QPointF(17, 13), QPointF(21, 19)}));
        p.setBrush(QColor(250, 200, 40));
        p.drawEllipse(QPointF(16, 8.5), 2, 2);
        break;
    case IconList::Address:
        p.setPen(QPen(QColor(30, 90, 170), 1.5));
        p.setBrush(QColor(180, 215, 250));
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.setBrush(Qt::NoBrush);
        // Sharing the disc's centre and height, this narrower ellipse reads as a meridian and the
        // line after it as the equator.
        p.drawEllipse(QPointF(12, 12), 4, 9);
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        break;
    case IconList::Html:
        p.setPen(QPen(QColor(220, 110, 20), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(8, 6), QPointF(3, 12), QPointF(8, 18)}));
        p.drawPolyline(QPolygonF({QPointF(16, 6), QPointF(21, 12), QPointF(16, 18)}));
        p.drawLine(QPointF(14, 5), QPointF(10, 19));
        break;
    case IconList::RichText:
        Page(p, QColor(255, 250, 230));
        Lines(p, {QColor(200, 40, 40), QColor(40, 90, 200), QColor(40, 150, 60),
                  QColor(150, 60, 170)});
        break;
    // An unknown kind draws nothing, which leaves the image fully transparent.
    default:
        break;
    }
}

} // namespace

QImage DrawBuiltInIcon(int kind, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it must be cleared before drawing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Dividing by 24.0 keeps the fraction: size 16 scales by about 0.67, where integer division
    // would give 0. At size 48 a 1.5 pen becomes 3 pixels wide.
    painter.scale(size / 24.0, size / 24.0);
    Draw(painter, kind);
    // Painting has to be finished before the pixels are converted from premultiplied to plain
    // alpha.
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace keepora
