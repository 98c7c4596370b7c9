#pragma once

// What every plot beside the specified curve windows shares: the colours of
// its series, titled axes with round ticks, zoom and pan with the mouse, and
// a readout that follows the mouse. The plotting itself is QCustomPlot's.

#include <QColor>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QCustomPlot;
class QCPAxis;
class QCPAxisRect;
class QCPColorMap;
class QCPColorScale;
class QCPItemStraightLine;
class QCPItemText;
class QMouseEvent;

namespace quarvel::plotkit {

// Colours a colour-blind reader tells apart (Okabe and Ito's set), the first
// for the shot or the reference, the rest for the series drawn over it.
const std::vector<QColor>& seriesColours();

// A readout's number: four significant digits, trailing zeros kept.
QString readoutNumber(double value);

// An axis title, quantity and unit: "电流 (kA)".
QString axisTitle(const QString& quantity, const QString& unit);

// Sets a plot up for reading values off it: the window's font, white
// background, and ticks at round values. The library's default ticker already
// steps by 1, 2, 2.5 or 5 × 10^k (its readability strategy); this keeps it so
// and asks for about six ticks along an axis.
void prepare(QCustomPlot* plot);
void prepareAxis(QCPAxis* axis, const QString& title);

// Zoom and pan: the wheel zooms and a drag pans the axes given, in every
// panel of the plot at once; a drag with Shift held boxes a region to zoom
// into: the horizontal axes given to its width and the value axis of the
// panel it was drawn in to its height; a double click calls reset (which
// restores the whole range).
void enableZoom(QCustomPlot* plot, const QList<QCPAxis*>& horizontal, const QList<QCPAxis*>& vertical,
                std::function<void()> reset);

// Calls clicked for a mouse button let go where it went down (a click, not
// a drag), with the button's release.
void onClick(QCustomPlot* plot, std::function<void(QMouseEvent* release)> clicked);

// What a readout shows on the plot's overlay layer: lines through the point
// read and a text beside the mouse that tells the values there (on the other
// side of the mouse near the panel's edges, never over the point read). It
// follows the mouse and goes when the mouse leaves the plot; moving it
// repaints that layer only, never the curves.
class ReadoutItems : public QObject {
    Q_OBJECT
public:
    void hide();
    // The text shown, empty while hidden (and always, without a text).
    QString text() const;
    bool isShown() const { return shown_; }
    // What else goes when the readout goes: called before the overlay is
    // repainted without it.
    void setOnHide(std::function<void()> onHide) { onHide_ = std::move(onHide); }
    // The text's rectangle on the plot (widget coordinates), while shown.
    QRectF textRect() const;

protected:
    // Watches the plot's mouse; with a text or without one (a plot that
    // tells the values elsewhere).
    ReadoutItems(QCustomPlot* plot, bool withText);

    // Places the readout where the mouse is, or hides it.
    virtual void follow(QMouseEvent* event) = 0;
    // Shows the lines as they were placed, with this text beside `at` (the
    // point read, widget coordinates) within `rect`.
    void show(const QString& text, const QPointF& at, const QRect& rect);
    void replotOverlay();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QCustomPlot* plot_;
    std::vector<QCPItemStraightLine*> lines_;
    QCPItemText* label_ = nullptr;

private:
    bool shown_ = false;
    std::function<void()> onHide_;
};

// A vertical line across every panel at the mouse's x, and a text that tells
// the values there.
class Readout : public ReadoutItems {
    Q_OBJECT
public:
    // What the readout says at x (plot coordinates of the panels' x axes).
    using TextAt = std::function<QString(double x)>;

    // withText false: the line only, textAt being told where it is.
    Readout(QCustomPlot* plot, TextAt textAt, bool withText = true);

    // Places the readout at x, as a mouse move there does; hides it for nan.
    void moveTo(double x);
    // Where it is, while shown.
    double x() const { return x_; }

private:
    void follow(QMouseEvent* event) override;
    // At x, its text beside the mouse at height y (or the top of the first panel).
    void place(double x, std::optional<double> y = std::nullopt);

    TextAt textAt_;
    double x_ = 0.0;
};

// A label as the windows write it, the quantity and then its unit in
// brackets, full-width or not ("电容（uF）", "最大电感(uH)", "出口速度（m/s)"),
// split into the two, the unit as the additions write it ("µF"; see
// unitSymbol); a label without brackets is all quantity.
struct QuantityAndUnit {
    QString quantity;
    QString unit;
};
QuantityAndUnit splitLabel(const QString& label);

// The axis title of such a label: "电容 (µF)".
QString labelTitle(const QString& label);

// A line of a readout, the value of such a label in its unit: "电容：20000 µF".
QString readoutLine(const QString& label, double value);

// A colour map over two axes, read off its colour scale (titled `title`): a
// viridis-like gradient from dark blue through green to yellow, which a
// colour-blind reader reads too and which prints in grey in the right order;
// a cell without a value (NaN) is left empty; cells are drawn as blocks.
void prepareColorMap(QCPColorMap* map, QCPColorScale* scale, const QString& title);

// A readout for a plot over two axes: a cross at the mouse and a text that
// tells the values there.
class PointReadout : public ReadoutItems {
    Q_OBJECT
public:
    // What the readout says at (x, y), in plot coordinates.
    using TextAt = std::function<QString(double x, double y)>;

    PointReadout(QCustomPlot* plot, TextAt textAt);

    // Places the readout at (x, y), as a mouse move there does; hides it for nan.
    void moveTo(double x, double y);

private:
    void follow(QMouseEvent* event) override;
    void place(double x, double y);

    TextAt textAt_;
};

} // namespace quarvel::plotkit
