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

// A vertical line across every panel at the mouse's x, and a text that tells
// the values there; it goes when the mouse leaves the plot. The line and text live on the plot's overlay layer, so
// moving them repaints that layer only, never the curves.
class Readout : public QObject {
    Q_OBJECT
public:
    // What the readout says at x (plot coordinates of the panels' x axes).
    using TextAt = std::function<QString(double x)>;

    Readout(QCustomPlot* plot, TextAt textAt);

    // Places the readout at x, as a mouse move there does; hides it for nan.
    void moveTo(double x);
    void hide();
    QString text() const;
    bool isShown() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(QMouseEvent* event);
    void place(double x);

    QCustomPlot* plot_;
    TextAt textAt_;
    std::vector<QCPItemStraightLine*> lines_;
    QCPItemText* label_ = nullptr;
};

} // namespace quarvel::plotkit
