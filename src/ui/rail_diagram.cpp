#include "ui/rail_diagram.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quarvel::ui {

namespace {

constexpr int kWidth = 298;
constexpr int kHeight = 180;
constexpr double kRadius = 26.0;        // a rail
constexpr double kFieldRadius = 38.0;   // the field lines around it
constexpr QPointF kLeftRail{92.0, 80.0};
constexpr QPointF kRightRail{206.0, 80.0};

const QColor kInk(40, 40, 40);
const QColor kRailGrey(160, 160, 160);
const QColor kFieldGreen(0, 150, 0);

// An arrowhead at tip, pointing along the angle (radians, screen coordinates).
void arrowhead(QPainter& p, QPointF tip, double angle, double size)
{
    const double spread = 0.45;
    const QPointF a = tip - QPointF(std::cos(angle - spread), std::sin(angle - spread)) * size;
    const QPointF b = tip - QPointF(std::cos(angle + spread), std::sin(angle + spread)) * size;
    p.drawPolygon(QPolygonF{tip, a, b});
}

// The field circling a rail: two arcs with arrowheads, clockwise for a
// current into the page, anticlockwise for one out of it.
void fieldLines(QPainter& p, QPointF centre, bool clockwise)
{
    p.setPen(QPen(kFieldGreen, 1.6));
    p.setBrush(Qt::NoBrush);
    const QRectF circle(centre.x() - kFieldRadius, centre.y() - kFieldRadius, 2 * kFieldRadius, 2 * kFieldRadius);
    // Qt's angles are in 1/16 degree, anticlockwise from three o'clock.
    p.drawArc(circle, 20 * 16, 140 * 16);
    p.drawArc(circle, 200 * 16, 140 * 16);

    p.setBrush(kFieldGreen);
    const double pi = std::acos(-1.0);
    for (const double end : {20.0 + 140.0, 200.0 + 140.0}) {
        const double start = end - 140.0;
        // The arrowhead sits where the arc ends in the direction of the field.
        const double at = (clockwise ? start : end) * pi / 180.0;
        const QPointF tip(centre.x() + kFieldRadius * std::cos(at), centre.y() - kFieldRadius * std::sin(at));
        // Screen y grows downwards: the tangent of an anticlockwise walk is (−sin, −cos).
        const double tangent = clockwise ? std::atan2(std::cos(at), std::sin(at)) : std::atan2(-std::cos(at), -std::sin(at));
        arrowhead(p, tip, tangent, 7.0);
    }
}

void rail(QPainter& p, QPointF centre)
{
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(kRailGrey);
    p.drawEllipse(centre, kRadius, kRadius);
}

// A dimension mark from x1 to x2 at height y, with end ticks and arrows, and its name below.
void dimension(QPainter& p, double x1, double x2, double y, const QString& name)
{
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(kInk);
    p.drawLine(QPointF(x1, y - 14), QPointF(x1, y + 4));
    p.drawLine(QPointF(x2, y - 14), QPointF(x2, y + 4));
    p.drawLine(QPointF(x1, y), QPointF(x2, y));
    arrowhead(p, QPointF(x1, y), std::acos(-1.0), 6.0);
    arrowhead(p, QPointF(x2, y), 0.0, 6.0);
    p.drawText(QRectF(x1, y + 2, x2 - x1, 20), Qt::AlignHCenter | Qt::AlignTop, name);
}

} // namespace

QImage railDiagram()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    fieldLines(p, kLeftRail, true);
    fieldLines(p, kRightRail, false);
    rail(p, kLeftRail);
    rail(p, kRightRail);

    // Current into the page: a cross; out of the page: a dot.
    p.setPen(QPen(kInk, 2.0));
    const double c = kRadius * 0.5;
    p.drawLine(kLeftRail + QPointF(-c, -c), kLeftRail + QPointF(c, c));
    p.drawLine(kLeftRail + QPointF(-c, c), kLeftRail + QPointF(c, -c));
    p.setBrush(kInk);
    p.drawEllipse(kRightRail, 4.5, 4.5);

    QFont font(QStringLiteral("Serif"));
    font.setItalic(true);
    font.setPixelSize(17);
    p.setFont(font);
    p.setPen(kFieldGreen);
    p.drawText(QRectF(kLeftRail.x(), 2, kRightRail.x() - kLeftRail.x(), 24), Qt::AlignCenter, QStringLiteral("B"));
    p.setPen(kInk);
    p.drawText(QRectF(kLeftRail.x() - kFieldRadius - 24, kLeftRail.y() - 14, 20, 28), Qt::AlignCenter,
               QStringLiteral("I"));

    font.setPixelSize(15);
    p.setFont(font);
    const double gapFrom = kLeftRail.x() + kRadius;
    const double gapTo = kRightRail.x() - kRadius;
    dimension(p, gapFrom, gapTo, 138, QStringLiteral("l"));
    dimension(p, gapTo, kRightRail.x() + kRadius, 158, QStringLiteral("2R"));
    return image;
}

} // namespace quarvel::ui
