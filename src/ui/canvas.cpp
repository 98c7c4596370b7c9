/*
 * Draws a plot window's lines and points into an image held by Canvas, and copies the damaged part
 * of that image to the widget on each paint. Positions come in user coordinates and are turned
 * into pixels through the canvas's box by toPixels. Lines are clipped just beyond the image before
 * QPainter draws them; points are written straight into a scan line. Neither drawing call
 * repaints: present() and clear() schedule the update.
 */
#include "ui/canvas.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quarvel::ui {

namespace {

// Drops any alpha, so every drawn pixel is fully opaque and needs no premultiplying in the
// ARGB32_Premultiplied image.
QRgb opaque(Rgb colour)
{
    return qRgb(colour.red, colour.green, colour.blue);
}

// Clips the segment p–q to the rectangle [x0, x1] × [y0, y1] (Liang–Barsky);
// false when nothing of it is inside. Keeps far-away points away from the
// rasteriser, whose fixed-point arithmetic they would overflow.
bool clipSegment(PixelPosition& p, PixelPosition& q, double x0, double y0, double x1, double y1)
{
    double enter = 0.0;
    double leave = 1.0;
    const double dx = q.x - p.x;
    const double dy = q.y - p.y;
    // Left, right, top, bottom: direction is how the segment moves toward that side's outside,
    // distance how far p is inside it; e.g. p.x = -10, q.x = 10, x0 = 0 gives r = -10 / -20 = 0.5,
    // so the segment enters half-way.
    const double edges[4][2] = {{-dx, p.x - x0}, {dx, x1 - p.x}, {-dy, p.y - y0}, {dy, y1 - p.y}};
    for (const auto& [direction, distance] : edges) {
        // Parallel to this side: wholly outside when p is, otherwise this side sets no limit.
        if (direction == 0.0) {
            if (distance < 0.0)
                return false;
        } else {
            const double r = distance / direction;
            if (direction < 0.0)
                enter = std::max(enter, r);
            else
                leave = std::min(leave, r);
        }
    }
    // It would leave before it enters, so no part lies inside.
    if (enter > leave)
        return false;
    // The new start is kept aside because q's new end is still worked out from the old p.
    const PixelPosition from{p.x + enter * dx, p.y + enter * dy};
    q = {p.x + leave * dx, p.y + leave * dy};
    p = from;
    return true;
}

} // namespace

// The box starts as the window's pixel rectangle, so user coordinates are pixels until setBox;
// mouse-transparent and unfocusable, it leaves clicks and keys to the controls around it.
Canvas::Canvas(QWidget& window)
    : QWidget(&window), image_(window.size(), QImage::Format_ARGB32_Premultiplied),
      box_{0.0f, 0.0f, float(window.width()), float(window.height())}
{
    setObjectName(QStringLiteral("Canvas"));
    setGeometry(window.rect());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // A new QImage's pixels are uninitialised; this makes every undrawn pixel transparent.
    image_.fill(Qt::transparent);
}

void Canvas::line(float x1, float y1, float x2, float y2, Rgb colour)
{
    const int w = image_.width();
    const int h = image_.height();
    // Each end falls in the pixel its position lies in, as a point would.
    PixelPosition from = toPixels(box_, x1, y1, w, h);
    PixelPosition to = toPixels(box_, x2, y2, w, h);
    from = {std::floor(from.x), std::floor(from.y)};
    to = {std::floor(to.x), std::floor(to.y)};
    // Ends up to two pixels outside are kept as they are, so the visible part keeps its slope up
    // to the border.
    if (!clipSegment(from, to, -2.0, -2.0, w + 2.0, h + 2.0))
        return;
    QPainter painter(&image_);
    // Width 0 is Qt's cosmetic pen, one pixel wide.
    painter.setPen(QPen(QColor(opaque(colour)), 0));
    painter.drawLine(QPointF(from.x, from.y), QPointF(to.x, to.y));
}

void Canvas::point(float x, float y, Rgb colour)
{
    const int w = image_.width();
    const int h = image_.height();
    // Only a position pixelOf places in the image is written, so the row and column index stay in
    // bounds.
    if (const auto pixel = pixelOf(toPixels(box_, x, y, w, h), w, h))
        reinterpret_cast<QRgb*>(image_.scanLine(pixel->second))[pixel->first] = opaque(colour);
}

void Canvas::clear()
{
    // Unlike line and point, clearing schedules its own repaint.
    image_.fill(Qt::transparent);
    update();
}

void Canvas::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Widget and image share origin and size, so one rectangle serves both.
    painter.drawImage(event->rect(), image_, event->rect());
}

} // namespace quarvel::ui
