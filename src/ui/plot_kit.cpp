/*
 * Gives the plot windows a shared look and behaviour on QCustomPlot: a colour list, axis and
 * number formatting, zoom by drag, wheel and shift-drawn box, click detection, a colour map and
 * crosshair readouts. ReadoutItems holds the overlay lines and the optional label. It hides them
 * when the pointer leaves and redraws only the overlay layer, which prepare makes buffered.
 * Readout and PointReadout turn the pointer into plot coordinates in follow, set their lines in
 * place, and pass show the text from their TextAt callback together with a pixel point. splitLabel
 * separates a label's trailing bracketed unit, which labelTitle and readoutLine then format.
 */
#include "ui/plot_kit.h"

#include "core/launcher_params.h"

#include "platform/number_text.h"
#include "ui/fonts.h"

#include <qcustomplot.h>

#include <cmath>
#include <iterator>
#include <memory>

namespace quarvel::plotkit {

const std::vector<QColor>& seriesColours()
{
    // The list is built once, on the first call, and every later call returns the same object.
    static const std::vector<QColor> colours{
        QColor(0x00, 0x00, 0x00), QColor(0xE6, 0x9F, 0x00), QColor(0x56, 0xB4, 0xE9), QColor(0x00, 0x9E, 0x73),
        QColor(0xD5, 0x5E, 0x00), QColor(0x00, 0x72, 0xB2), QColor(0xCC, 0x79, 0xA7), QColor(0xF0, 0xE4, 0x42),
    };
    return colours;
}

QString readoutNumber(double value)
{
    return QString::fromStdString(formatSignificant(value, 4));
}

QString axisTitle(const QString& quantity, const QString& unit)
{
    // An empty unit gives the bare quantity; a quantity "电压" with unit "V" gives "电压 (V)".
    return unit.isEmpty() ? quantity : quantity + QStringLiteral(" (") + unit + QLatin1Char(')');
}

void prepare(QCustomPlot* plot)
{
    plot->setBackground(Qt::white);
    // The readout moves on the overlay layer alone.
    plot->layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmBuffered);
    // While dragging, the plot is drawn without antialiasing; full quality returns when the drag
    // ends.
    plot->setNoAntialiasingOnDrag(true);
}

void prepareAxis(QCPAxis* axis, const QString& title)
{
    axis->setLabel(title);
    // With the readability strategy the ticker may stray from six ticks to keep round step sizes.
    axis->ticker()->setTickStepStrategy(QCPAxisTicker::tssReadability);
    axis->ticker()->setTickCount(6);
    axis->grid()->setVisible(true);
}

void enableZoom(QCustomPlot* plot, const QList<QCPAxis*>& horizontal, const QList<QCPAxis*>& vertical,
                std::function<void()> reset)
{
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // An empty list leaves that direction out of both drag and zoom; with no vertical axes, for
    // example, only x moves.
    Qt::Orientations along;
    if (!horizontal.isEmpty())
        along |= Qt::Horizontal;
    if (!vertical.isEmpty())
        along |= Qt::Vertical;
    // Every panel gets the same axis lists, so dragging or wheeling in any panel moves all the
    // listed axes together.
    for (QCPAxisRect* rect : plot->axisRects()) {
        rect->setRangeDrag(along);
        rect->setRangeZoom(along);
        rect->setRangeDragAxes(horizontal, vertical);
        rect->setRangeZoomAxes(horizontal, vertical);
    }
    // The panel a box is drawn in is the one where the button went down.
    auto boxStart = std::make_shared<QPointF>();
    // The library reads the mode when the button goes down, after this signal.
    QObject::connect(plot, &QCustomPlot::mousePress, plot, [plot, boxStart](QMouseEvent* event) {
        *boxStart = event->position();
        // Without shift the mode is none, so a plain drag pans; with shift, srmCustom makes the
        // library draw the box and emit accepted rather than act on it itself.
        plot->setSelectionRectMode((event->modifiers() & Qt::ShiftModifier) ? QCP::srmCustom : QCP::srmNone);
    });
    QObject::connect(plot->selectionRect(), &QCPSelectionRect::accepted, plot,
                     [plot, horizontal, boxStart](const QRect& box, QMouseEvent*) {
                         QCPAxisRect* panel = plot->axisRectAt(*boxStart);
                         // A box begun outside any panel, or under two pixels wide or tall, is
                         // ignored, so a shift-click never zooms to a near-zero range.
                         if (!panel || box.width() < 2 || box.height() < 2)
                             return;
                         // Every horizontal axis takes the box's x span, which keeps linked panels
                         // aligned, but only the starting panel's left axis takes its y span.
                         for (QCPAxis* axis : horizontal)
                             axis->setRange(axis->pixelToCoord(box.left()), axis->pixelToCoord(box.right()));
                         QCPAxis* value = panel->axis(QCPAxis::atLeft);
                         // Bottom comes first because pixel y grows downward, so the bottom edge
                         // is the lower value.
                         value->setRange(value->pixelToCoord(box.bottom()), value->pixelToCoord(box.top()));
                         plot->replot();
                     });
    // An empty reset function makes a double-click do nothing.
    QObject::connect(plot, &QCustomPlot::mouseDoubleClick, plot, [reset = std::move(reset)](QMouseEvent*) {
        if (reset)
            reset();
    });
}

void onClick(QCustomPlot* plot, std::function<void(QMouseEvent* release)> clicked)
{
    // Shared by the two lambdas, so each release is measured against the last press on this plot.
    auto pressedAt = std::make_shared<QPointF>();
    QObject::connect(plot, &QCustomPlot::mousePress, plot,
                     [pressedAt](QMouseEvent* event) { *pressedAt = event->position(); });
    QObject::connect(plot, &QCustomPlot::mouseRelease, plot, [pressedAt, clicked = std::move(clicked)](QMouseEvent* event) {
        // As the library tells a click from a drag.
        if ((event->position() - *pressedAt).manhattanLength() <= 3)
            clicked(event);
    });
}

namespace {

// A readout's line across a panel, on the overlay layer: solid and light, so
// that it never reads as one of the plot's own dashed marks.
QCPItemStraightLine* crossLine(QCustomPlot* plot, QCPAxisRect* rect, QCPItemPosition::PositionType typeX,
                                 QCPItemPosition::PositionType typeY)
{
    auto* line = new QCPItemStraightLine(plot);
    line->setLayer(QStringLiteral("overlay"));
    // Clipped to its own panel, so a line never draws across a neighbouring panel.
    line->setClipAxisRect(rect);
    line->setClipToAxisRect(true);
    line->setPen(QPen(QColor(0x40, 0x40, 0x40, 0x90), 1, Qt::SolidLine));
    line->setSelectable(false);
    for (QCPItemPosition* end : {line->point1, line->point2}) {
        end->setAxisRect(rect);
        end->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
        // Mixing the two position types on one end makes a full-span line: plot coordinates on x
        // with axis-rect ratios 0 and 1 on y gives a vertical line covering the panel's whole
        // height at any zoom.
        end->setTypeX(typeX);
        end->setTypeY(typeY);
    }
    // Hidden until show; readouts toggle visibility rather than make new items on each move.
    line->setVisible(false);
    return line;
}

// A readout's text, beside the point read (see ReadoutItems::show), in the
// windows' own font.
QCPItemText* readoutLabel(QCustomPlot* plot)
{
    auto* label = new QCPItemText(plot);
    label->setLayer(QStringLiteral("overlay"));
    label->setClipToAxisRect(false);
    // The label is placed in absolute pixels, matching the pointer positions show receives, and it
    // is unclipped so it may stand into the margins.
    label->position->setType(QCPItemPosition::ptAbsolute);
    label->setTextAlignment(Qt::AlignLeft);
    label->setFont(ui::songFont(9, false));
    label->setPadding(QMargins(4, 2, 4, 2));
    label->setBrush(QColor(255, 255, 255, 230));
    label->setPen(QPen(QColor(0x90, 0x90, 0x90)));
    label->setSelectable(false);
    label->setVisible(false);
    return label;
}

// How far the text stands off the point read.
constexpr double kTextOffset = 14.0;

} // namespace

ReadoutItems::ReadoutItems(QCustomPlot* plot, bool withText) : QObject(plot), plot_(plot)
{
    // Without text, the readout is only lines; show, textRect and text all check for the missing
    // label.
    if (withText)
        label_ = readoutLabel(plot);
    // Tracking makes mouseMove arrive with no button held; release also calls follow, so the
    // readout updates at the end of a drag.
    plot->setMouseTracking(true);
    connect(plot, &QCustomPlot::mouseMove, this, [this](QMouseEvent* event) { follow(event); });
    connect(plot, &QCustomPlot::mouseRelease, this, [this](QMouseEvent* event) { follow(event); });
    // Leave is caught here because once the pointer has left the widget no mouseMove arrives to
    // hide the readout.
    plot->installEventFilter(this);
}

bool ReadoutItems::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == plot_ && event->type() == QEvent::Leave)
        hide();
    // The base result is passed on, so events are never swallowed.
    return QObject::eventFilter(watched, event);
}

void ReadoutItems::show(const QString& text, const QPointF& at, const QRect& rect)
{
    shown_ = true;
    // The lines show even without a label; for a readout with no text, nothing more is done.
    for (QCPItemStraightLine* line : lines_)
        line->setVisible(true);
    if (!label_)
        return;
    label_->setText(text);
    // Right of and below the point read; left of it where the text would
    // cross the panel's right edge, above it where it would cross the bottom.
    const QMargins padding = label_->padding();
    // The text is measured in a practically unbounded box, so only its own line breaks wrap it;
    // the padding on each side and 2 pixels for the border pen are added.
    const QSizeF size = QFontMetricsF(label_->font()).boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft, text).size() +
                        QSizeF(padding.left() + padding.right() + 2, padding.top() + padding.bottom() + 2);
    // The text flips only if the far side fits. For example, at x 500 with width 120,
    // 500+14+120=634 passes a right edge of 600, and 500-14-120=366 is still inside, so it goes
    // left; if neither side fits, it stays right.
    const bool left = at.x() + kTextOffset + size.width() > rect.right() && at.x() - kTextOffset - size.width() >= rect.left();
    const bool above = at.y() + kTextOffset + size.height() > rect.bottom() && at.y() - kTextOffset - size.height() >= rect.top();
    label_->position->setCoords(at.x() + (left ? -kTextOffset : kTextOffset), at.y() + (above ? -kTextOffset : kTextOffset));
    // The alignment anchors the corner nearest the point, so the 14-pixel offset holds in every
    // direction.
    label_->setPositionAlignment((left ? Qt::AlignRight : Qt::AlignLeft) | (above ? Qt::AlignBottom : Qt::AlignTop));
    label_->setVisible(true);
}

QRectF ReadoutItems::textRect() const
{
    // Empty while hidden or without a label.
    if (!shown_ || !label_)
        return {};
    const QPointF topLeft = label_->topLeft->pixelPosition();
    const QPointF bottomRight = label_->bottomRight->pixelPosition();
    // Normalized so the rectangle always has positive width and height.
    return QRectF(topLeft, bottomRight).normalized();
}

void ReadoutItems::replotOverlay()
{
    plot_->layer(QStringLiteral("overlay"))->replot();
}

void ReadoutItems::hide()
{
    // onHide_ runs on every call, but the overlay is redrawn only if something was showing, so
    // repeated Leave events or moves outside the panels cost no redraw.
    const bool wasShown = shown_;
    shown_ = false;
    for (QCPItemStraightLine* line : lines_)
        line->setVisible(false);
    if (label_)
        label_->setVisible(false);
    if (onHide_)
        onHide_();
    if (wasShown)
        replotOverlay();
}

QString ReadoutItems::text() const
{
    return shown_ && label_ ? label_->text() : QString();
}

Readout::Readout(QCustomPlot* plot, TextAt textAt, bool withText)
    : ReadoutItems(plot, withText), textAt_(std::move(textAt))
{
    // One vertical line per panel, so every panel marks the same x at once.
    for (QCPAxisRect* rect : plot->axisRects())
        lines_.push_back(crossLine(plot, rect, QCPItemPosition::ptPlotCoords, QCPItemPosition::ptAxisRectRatio));
}

void Readout::follow(QMouseEvent* event)
{
    const QPointF at = event->position();
    for (QCPAxisRect* rect : plot_->axisRects()) {
        // The first panel holding the pointer is used; over an axis label or margin the readout
        // hides.
        if (rect->rect().contains(at.toPoint())) {
            // Only x becomes a plot coordinate; y stays in pixels, since place uses it to pick a
            // panel and a text height.
            place(rect->axis(QCPAxis::atBottom)->pixelToCoord(at.x()), at.y());
            replotOverlay();
            return;
        }
    }
    hide();
}

void Readout::moveTo(double x)
{
    // With no y, the text goes at the top of the first panel.
    place(x);
    replotOverlay();
}

void Readout::place(double x, std::optional<double> y)
{
    // A NaN x or a plot without panels hides the readout rather than placing it.
    if (std::isnan(x) || plot_->axisRects().isEmpty()) {
        hide();
        return;
    }
    x_ = x;
    for (QCPItemStraightLine* line : lines_) {
        // Ratios 0 and 1 span each panel's full height.
        line->point1->setCoords(x, 0);
        line->point2->setCoords(x, 1);
    }
    // The text in the panel the mouse is in, at the mouse's height.
    QCPAxisRect* panel = plot_->axisRects().front();
    if (y) {
        for (QCPAxisRect* rect : plot_->axisRects()) {
            // Tested at the panel's centre x, so only the pixel y decides. For example, y 250 with
            // panels spanning 0–200 and 200–400 picks the second; on any overlap the later panel
            // wins.
            if (rect->rect().contains(QPoint(rect->rect().center().x(), int(*y))))
                panel = rect;
        }
    }
    const double pixelX = panel->axis(QCPAxis::atBottom)->coordToPixel(x);
    // The pixel x comes from the chosen panel's own axis, because the same x may sit at different
    // pixels in other panels.
    show(textAt_(x), QPointF(pixelX, y.value_or(panel->rect().top())), panel->rect());
}

QuantityAndUnit splitLabel(const QString& label)
{
    static const QString kOpen[] = {QStringLiteral("（"), QStringLiteral("(")};
    static const QString kClose[] = {QStringLiteral("）"), QStringLiteral(")")};
    // Each closing bracket is tried full-width first, then ASCII; for a label ending in one, the
    // last opening bracket of either kind is taken. A label ending in a bracket with no opening
    // bracket falls through to the whole trimmed label and an empty unit.
    for (const QString& close : kClose) {
        if (!label.endsWith(close))
            continue;
        for (const QString& open : kOpen) {
            const qsizetype at = label.lastIndexOf(open);
            if (at >= 0) {
                const qsizetype unitStart = at + open.size();
                // The unit's length excludes the closing bracket. For "a (mV)": size 6, at 2,
                // unitStart 3, length 6-1-3=2, giving "mV" for unitSymbol.
                const QString unit = label.mid(unitStart, label.size() - close.size() - unitStart).trimmed();
                return {label.left(at).trimmed(), QString::fromStdString(unitSymbol(unit.toStdString()))};
            }
        }
    }
    return {label.trimmed(), QString()};
}

QString labelTitle(const QString& label)
{
    const QuantityAndUnit split = splitLabel(label);
    return axisTitle(split.quantity, split.unit);
}

QString readoutLine(const QString& label, double value)
{
    const QuantityAndUnit split = splitLabel(label);
    // The quantity, a full-width colon and the number, then a space and the unit only when there
    // is one.
    QString line = split.quantity + QStringLiteral("：") + readoutNumber(value);
    if (!split.unit.isEmpty())
        line += QLatin1Char(' ') + split.unit;
    return line;
}

void prepareColorMap(QCPColorMap* map, QCPColorScale* scale, const QString& title)
{
    // Viridis sampled at nine even steps.
    static const QColor kStops[] = {
        QColor(0x44, 0x01, 0x54), QColor(0x47, 0x2d, 0x7b), QColor(0x3b, 0x52, 0x8b),
        QColor(0x2c, 0x72, 0x8e), QColor(0x21, 0x91, 0x8c), QColor(0x28, 0xae, 0x80),
        QColor(0x5e, 0xc9, 0x62), QColor(0xad, 0xdc, 0x30), QColor(0xfd, 0xe7, 0x25),
    };
    constexpr int kLast = int(std::size(kStops)) - 1;
    QCPColorGradient gradient;
    gradient.clearColorStops();
    // Nine stops land at i/8: 0, 0.125 and so on up to 1.
    for (int i = 0; i <= kLast; ++i)
        gradient.setColorStopAt(double(i) / kLast, kStops[i]);
    gradient.setColorInterpolation(QCPColorGradient::ciRGB);
    // Colours blend in plain RGB between stops; NaN cells are transparent, so the background shows
    // through.
    gradient.setNanHandling(QCPColorGradient::nhTransparent);
    // The map takes the scale's gradient when it joins it, so the scale gets it first.
    map->setColorScale(scale);
    scale->setGradient(gradient);
    map->setGradient(gradient);
    map->setInterpolate(false);
    // With no interpolation and a non-tight boundary, each cell is drawn as a whole flat block,
    // the edge cells included.
    map->setTightBoundary(false);
    scale->setLabel(title);
    scale->axis()->ticker()->setTickStepStrategy(QCPAxisTicker::tssReadability);
    scale->axis()->ticker()->setTickCount(6);
}

PointReadout::PointReadout(QCustomPlot* plot, TextAt textAt) : ReadoutItems(plot, true), textAt_(std::move(textAt))
{
    // Only the plot's main panel gets lines; with none, the list stays empty and place hides
    // before indexing it.
    if (QCPAxisRect* rect = plot->axisRect()) {
        lines_.push_back(crossLine(plot, rect, QCPItemPosition::ptPlotCoords, QCPItemPosition::ptAxisRectRatio));
        // Swapping the position types gives the horizontal line across the panel's full width.
        lines_.push_back(crossLine(plot, rect, QCPItemPosition::ptAxisRectRatio, QCPItemPosition::ptPlotCoords));
    }
}

void PointReadout::follow(QMouseEvent* event)
{
    QCPAxisRect* rect = plot_->axisRect();
    const QPointF at = event->position();
    if (!rect || !rect->rect().contains(at.toPoint())) {
        hide();
        return;
    }
    // Unlike Readout, both pixel coordinates become plot coordinates.
    place(rect->axis(QCPAxis::atBottom)->pixelToCoord(at.x()), rect->axis(QCPAxis::atLeft)->pixelToCoord(at.y()));
    replotOverlay();
}

void PointReadout::moveTo(double x, double y)
{
    place(x, y);
    replotOverlay();
}

void PointReadout::place(double x, double y)
{
    QCPAxisRect* rect = plot_->axisRect();
    // A NaN in either coordinate, or no panel, hides the readout.
    if (std::isnan(x) || std::isnan(y) || !rect) {
        hide();
        return;
    }
    // The first line is the vertical one, the second the horizontal one.
    lines_[0]->point1->setCoords(x, 0);
    lines_[0]->point2->setCoords(x, 1);
    lines_[1]->point1->setCoords(0, y);
    lines_[1]->point2->setCoords(1, y);
    // The pixel point is derived back from the coordinates, so a moveTo from code puts the text at
    // the data point itself.
    const QPointF at(rect->axis(QCPAxis::atBottom)->coordToPixel(x), rect->axis(QCPAxis::atLeft)->coordToPixel(y));
    show(textAt_(x, y), at, rect->rect());
}

} // namespace quarvel::plotkit
