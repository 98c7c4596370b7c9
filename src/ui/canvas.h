#pragma once

#include "platform/colour.h"
#include "platform/user_box.h"

#include <QImage>
#include <QWidget>

namespace quarvel::ui {

// The drawing surface of a plot window: a layer over the whole client area,
// above its pictures and labels and below its buttons, with a user coordinate
// box. What is drawn is kept in an image, so covering, moving or repainting
// the window does not lose it; only clear() or closing the window does.
//
// Drawing does not repaint: a run draws all its lines and points and then
// calls present() once.
class Canvas : public QWidget {
    Q_OBJECT

public:
    // Covers the window's client area; the box starts as its pixels.
    explicit Canvas(QWidget& window);

    void setBox(const UserBox& box) { box_ = box; }
    const UserBox& box() const { return box_; }

    // A line one pixel wide between two user points.
    void line(float x1, float y1, float x2, float y2, Rgb colour);

    // A single pixel at a user point; a point outside the client area is not seen.
    void point(float x, float y, Rgb colour);

    // Erases all drawing; the box stays.
    void clear();

    // Shows what was drawn since the last time.
    void present() { update(); }

    // The drawing alone, transparent where nothing is drawn.
    const QImage& drawing() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    UserBox box_;
};

// Shows a canvas's drawing when a run ends, however it ends.
class PresentWhenDone {
public:
    explicit PresentWhenDone(Canvas& canvas) : canvas_(canvas) {}
    ~PresentWhenDone() { canvas_.present(); }
    PresentWhenDone(const PresentWhenDone&) = delete;
    PresentWhenDone& operator=(const PresentWhenDone&) = delete;

private:
    Canvas& canvas_;
};

} // namespace quarvel::ui
