#pragma once

// What every plot beside the specified curve windows shares: the colours of
// its series, titled axes with round ticks, zoom and pan with the mouse, and
// a readout that follows the mouse. The plotting itself is QCustomPlot's.

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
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
// into; a double click calls reset (which restores the whole range).
void enableZoom(QCustomPlot* plot, const QList<QCPAxis*>& horizontal, const QList<QCPAxis*>& vertical,
                std::function<void()> reset);

// What a readout shows on the plot's overlay layer: lines through the point
// read and a text that tells the values there. It follows the mouse and goes
// when the mouse leaves the plot; moving it repaints that layer only, never
// the curves.
class ReadoutItems : public QObject {
    Q_OBJECT
public:
    void hide();
    QString text() const;
    bool isShown() const;

protected:
    // Watches the plot's mouse; the text goes top left in `textRect`.
    ReadoutItems(QCustomPlot* plot, QCPAxisRect* textRect);

    // Places the readout where the mouse is, or hides it.
    virtual void follow(QMouseEvent* event) = 0;
    // Shows the lines as they were placed, with this text.
    void show(const QString& text);
    void replotOverlay();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QCustomPlot* plot_;
    std::vector<QCPItemStraightLine*> lines_;
    QCPItemText* label_ = nullptr;
};

// A vertical line across every panel at the mouse's x, and a text that tells
// the values there.
class Readout : public ReadoutItems {
    Q_OBJECT
public:
    // What the readout says at x (plot coordinates of the panels' x axes).
    using TextAt = std::function<QString(double x)>;

    Readout(QCustomPlot* plot, TextAt textAt);

    // Places the readout at x, as a mouse move there does; hides it for nan.
    void moveTo(double x);

private:
    void follow(QMouseEvent* event) override;
    void place(double x);

    TextAt textAt_;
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
