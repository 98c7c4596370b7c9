/*
 * Draws curve sets in five stacked panels that share one time column (current in kA, capacitor
 * voltage, velocity, position in mm, force), plus a sixth temperature-rise panel while any heated
 * conductors are set. setCurveSets clears everything built for the previous sets and, for each set
 * in order, draws its graphs and readout dots and marks its diode phase and rail end; it then
 * draws the heating curves and rescales the axes. graphs_, dots_ and heatingGraphs_ are filled in
 * the order of sets_, so a set's index reaches its entry in each of them. The strip above the plot
 * is rebuilt by showReading from the hovering readout's time and the Shift+click marker, both in
 * ms. render, svg and png draw the plot without the readout or the marker.
 */
#include "ui/analysis_view.h"

#include "ui/fonts.h"
#include "ui/svg_text.h"
#include "ui/plot_kit.h"
#include "ui/text.h"

#include "platform/runtime_error.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QSvgGenerator>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace quarvel::ui {

namespace {

// What a panel plots: its axis title and a sample's value in the axis's unit.
struct PanelSpec {
    // quantity and unit serve as the axis title, the strip's column heading, the readout's name
    // for a value and the tab-separated table's heading.
    const char* quantity;
    const char* unit;
    // A plain function pointer, which the capture-free lambdas convert to; it gives the sample's
    // value in the unit shown. For example, I = 12 000 A gives 12 kA.
    double (*value)(const CurveSample& sample);
};

// clang-format off
const std::array<PanelSpec, AnalysisView::kPanels> kPanelSpecs{{
    {"电流",     "kA",  [](const CurveSample& s) { return s.I / 1e3; }},
    {"电容电压", "V",   [](const CurveSample& s) { return s.Vc; }},
    {"速度",     "m/s", [](const CurveSample& s) { return s.v; }},
    {"位移",     "mm",  [](const CurveSample& s) { return s.x * 1e3; }},
    {"受力",     "N",   [](const CurveSample& s) { return s.F; }},
}};
// clang-format on

constexpr std::size_t kPositionPanel = std::size_t(AnalysisView::Panel::Position);

// A sample's time on the plot's time axis, ms.
double timeKey(const CurveSample& sample)
{
    // Every time in the view is in ms, including the axes, the marker and valueAt's argument: t =
    // 0.0025 s is keyed at 2.5.
    return sample.t * 1e3;
}

QColor seriesColour(std::size_t set)
{
    // The palette is reached modulo its size, so colours repeat once there are more sets than
    // entries. With 8 colours, set 9 gets colour 1.
    const std::vector<QColor>& colours = plotkit::seriesColours();
    return colours[set % colours.size()];
}

// A value and its unit in the readout: "1.000 kA", or "—" where there is none.
QString valueText(const std::optional<double>& value, const PanelSpec& spec)
{
    // A value outside the set's time, passed in as nullopt, shows as a dash with no unit.
    return value ? plotkit::readoutNumber(*value) + QLatin1Char(' ') + toQString(spec.unit) : QStringLiteral("—");
}

// A difference as the readout writes it, signed: "+0.2000", "-1.250".
QString deltaText(double delta)
{
    // Only a positive difference gets an explicit plus; a negative one keeps the minus
    // readoutNumber writes, and zero has no sign.
    return (delta > 0 ? QStringLiteral("+") : QString()) + plotkit::readoutNumber(delta);
}

// A panel's value at a time, linear between the samples either side; none
// outside the set's time.
std::optional<double> valueAt(const std::vector<CurveSample>& samples, const PanelSpec& spec, double tMs)
{
    // Times before the first sample or after the last have no value. The binary search below
    // assumes the samples are in time order.
    if (samples.empty() || tMs < timeKey(samples.front()) || tMs > timeKey(samples.back()))
        return std::nullopt;
    // Finds the first sample whose time is not before tMs, so the sample before it is the one on
    // the left side of tMs.
    const auto after = std::lower_bound(samples.begin(), samples.end(), tMs,
                                        [](const CurveSample& s, double t) { return timeKey(s) < t; });
    // Only reached when tMs equals the first sample's time, which has no left neighbour.
    if (after == samples.begin())
        return spec.value(*after);
    const CurveSample& b = *after;
    const CurveSample& a = *(after - 1);
    const double ta = timeKey(a);
    const double tb = timeKey(b);
    // When two samples share a time, the later one's value is used, which avoids dividing by zero.
    if (tb <= ta)
        return spec.value(b);
    const double va = spec.value(a);
    // For example, a at 1 ms with 10 and b at 2 ms with 20 give 12.5 at tMs = 1.25.
    return va + (spec.value(b) - va) * ((tMs - ta) / (tb - ta));
}

// A dashed line across an axis rect: vertical at a time (x, ms) or
// horizontal at a value (y).
QCPItemStraightLine* lineIn(QCustomPlot* plot, QCPAxisRect* rect, const QColor& colour, bool vertical, double at)
{
    // The item belongs to the plot; callers keep the pointer only so that they can removeItem it
    // later.
    auto* line = new QCPItemStraightLine(plot);
    line->setClipAxisRect(rect);
    line->setClipToAxisRect(true);
    line->setSelectable(false);
    line->setPen(QPen(colour, 1, Qt::DashLine));
    for (QCPItemPosition* end : {line->point1, line->point2}) {
        end->setAxisRect(rect);
        end->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
        // The line's position along the axis is in plot coordinates and its extent is a 0..1 ratio
        // of the rect, so it spans the whole panel whatever the other axis's range.
        end->setTypeX(vertical ? QCPItemPosition::ptPlotCoords : QCPItemPosition::ptAxisRectRatio);
        end->setTypeY(vertical ? QCPItemPosition::ptAxisRectRatio : QCPItemPosition::ptPlotCoords);
    }
    if (vertical) {
        line->point1->setCoords(at, 0);
        line->point2->setCoords(at, 1);
    } else {
        line->point1->setCoords(0, at);
        line->point2->setCoords(1, at);
    }
    return line;
}

// A set's label as the legend draws it: a control character shown escaped
// ("\x1b"), as messages show a file's name, and the noncharacters U+FFFE and
// U+FFFF as U+FFFD, so that an SVG of the view stays well-formed XML, which
// holds none of them.
QString drawnLabel(const std::string& label)
{
    QString text = toQString(escapeControls(label));
    // Runs after escapeControls, on the UTF-16 units of the finished text.
    for (QChar& c : text) {
        if (c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
            c = QChar(QChar::ReplacementCharacter);
    }
    return text;
}

QCPItemText* labelIn(QCustomPlot* plot, QCPAxisRect* rect, const QString& text, const QColor& colour)
{
    // Only the label's axes are set here; each caller picks the position types, coordinates and
    // alignment.
    auto* label = new QCPItemText(plot);
    label->setClipAxisRect(rect);
    label->setClipToAxisRect(true);
    label->setSelectable(false);
    label->setText(text);
    label->setColor(colour);
    label->setFont(songFont(9, false));
    label->setPadding(QMargins(3, 2, 3, 2));
    // The partly transparent white fill keeps the text readable over curves and grid.
    label->setBrush(QColor(255, 255, 255, 200));
    label->position->setAxisRect(rect);
    label->position->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    return label;
}

} // namespace

// A conductor is listed only when both its area and its material are given. The area is turned
// from mm² into m² (×1e-6). drawHeating tells the armature from the rail by this label.
std::vector<HeatedConductor> heatedConductors(const DesignRatings& ratings)
{
    std::vector<HeatedConductor> conductors;
    if (ratings.armatureArea && ratings.armatureMaterial)
        conductors.push_back({"电枢", &conductor(*ratings.armatureMaterial), *ratings.armatureArea * 1e-6});
    if (ratings.railArea && ratings.railMaterial)
        conductors.push_back({"导轨", &conductor(*ratings.railMaterial), *ratings.railArea * 1e-6});
    return conductors;
}

std::vector<double> temperatureRiseCurve(const std::vector<CurveSample>& samples, const ConductorMaterial& material,
                                         double area)
{
    std::vector<double> rise;
    rise.reserve(samples.size());
    double action = 0.0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (i > 0) {
            const CurveSample& a = samples[i - 1];
            const CurveSample& b = samples[i];
            action += 0.5 * (a.I * a.I + b.I * b.I) * (b.t - a.t);
        }
        // At the first sample the action is still 0.
        const double value = adiabaticTemperatureRise(material, action, area);
        // The curve stops at the first rise that is not finite, so it can be shorter than samples.
        // Its k-th value still belongs to samples[k], which drawHeating relies on.
        if (!std::isfinite(value))
            break;
        rise.push_back(value);
    }
    return rise;
}

// The strip sits above the plot and the plot takes all the stretch. setupPanels creates readout_
// and the panels that every later call uses, so it must run before anything else touches them.
AnalysisView::AnalysisView(QWidget* parent) : QWidget(parent), plot_(new QCustomPlot(this)), strip_(new QLabel(this))
{
    setObjectName(QStringLiteral("AnalysisView"));
    plot_->setObjectName(QStringLiteral("plot"));
    // The readout's strip: as tall as its rows, never widening the window.
    strip_->setObjectName(QStringLiteral("readout"));
    strip_->setTextFormat(Qt::RichText);
    strip_->setFont(songFont(9, false));
    // Because the width is Ignored, a long row of HTML never forces the window wider; the height
    // is fixed to the strip's rows.
    strip_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    strip_->setAutoFillBackground(true);
    strip_->setBackgroundRole(QPalette::Base);
    strip_->setContentsMargins(4, 2, 4, 2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(strip_);
    layout->addWidget(plot_, 1);
    plot_->setMinimumHeight(440);
    setMinimumWidth(480);
    setupPanels();
    showReading(std::nullopt);
}

void AnalysisView::setupPanels()
{
    // Per the comment below, dense curves are drawn as one polyline each with QCustomPlot's
    // fast-polyline hint.
    plotkit::prepare(plot_);
    // Curves of tens of thousands of samples: drawn as one polyline each.
    plot_->setPlottingHint(QCP::phFastPolylines, true);
    const QFont tickFont = songFont(9, false);
    const QFont titleFont = songFont(10.5, false);

    // The legend takes a row of its own above the panels, as wide as its
    // entries, with an empty element beside it taking the rest of the row.
    QCPLayoutGrid* grid = plot_->plotLayout();
    QCPAxisRect* first = plot_->axisRect();
    // The legend is lifted out of the first rect's inset layout so that it can sit in a grid row
    // of its own.
    first->insetLayout()->take(plot_->legend);
    grid->insertRow(0);
    auto* legendRow = new QCPLayoutGrid;
    grid->addElement(0, 0, legendRow);
    // The tiny stretch factor keeps the legend's row at its minimum height.
    grid->setRowStretchFactor(0, 0.001);
    legendRow->addElement(0, 0, plot_->legend);
    legendRow->addElement(0, 1, new QCPLayoutElement(plot_));
    // The legend's column gets almost no stretch, so the empty element beside it takes the rest of
    // the width.
    legendRow->setColumnStretchFactor(0, 0.001);
    plot_->legend->setVisible(true);
    plot_->legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    plot_->legend->setBorderPen(Qt::NoPen);
    plot_->legend->setFont(titleFont);
    plot_->legend->setMargins(QMargins(6, 2, 6, 2));

    // The same margin group is given to the heating panel later, so its left edge also lines up
    // with the five.
    margins_ = new QCPMarginGroup(plot_);
    QCPMarginGroup* margins = margins_;
    QList<QCPAxis*>& timeAxes = timeAxes_;
    for (std::size_t i = 0; i < kPanels; ++i) {
        // The first panel reuses the plot's default axis rect, which insertRow(0) has moved to row
        // 1. The others go into rows i + 1 below it, in kPanelSpecs' order.
        QCPAxisRect* rect = i == 0 ? first : new QCPAxisRect(plot_);
        if (i > 0)
            grid->addElement(int(i) + 1, 0, rect);
        const bool bottom = i + 1 == kPanels;
        // Only the bottom panel carries the time's ticks and title; the left
        // margins line up so that one time is one column in every panel.
        rect->setAutoMargins(bottom ? QCP::msLeft | QCP::msBottom : QCP::msLeft);
        // Only the left margin (and the bottom one of the lowest panel) is sized automatically.
        // Top and right stay at 4 and 24 px.
        rect->setMargins(QMargins(0, 4, 24, 4));
        rect->setMarginGroup(QCP::msLeft, margins);
        QCPAxis* time = rect->axis(QCPAxis::atBottom);
        QCPAxis* value = rect->axis(QCPAxis::atLeft);
        plotkit::prepareAxis(time, bottom ? plotkit::axisTitle(QStringLiteral("时间"), QStringLiteral("ms")) : QString());
        time->setTickLabels(bottom);
        plotkit::prepareAxis(value, plotkit::axisTitle(toQString(kPanelSpecs[i].quantity), toQString(kPanelSpecs[i].unit)));
        for (QCPAxis* axis : {time, value}) {
            axis->setTickLabelFont(tickFont);
            axis->setLabelFont(titleFont);
        }
        // timeAxes_ lists the five time axes for zooming and dragging, and later as the heating
        // panel's drag and zoom axes.
        timeAxes << time;
        panels_[i] = rect;
    }
    // The readout's callback only refreshes the strip at its x and hands back an empty text, since
    // the values are shown in the strip.
    readout_ = new plotkit::Readout(
        plot_,
        [this](double x) {
            showReading(x);
            return QString();
        },
        false);
    // When the readout hides, the strip falls back to the marker's values, or to the prompt when
    // there is no marker.
    readout_->setOnHide([this] { showReading(std::nullopt); });
    // Resetting the zoom puts back the full time span of the sets and the fitted value ranges.
    plotkit::enableZoom(plot_, timeAxes, {}, [this] {
        showAll();
        plot_->replot();
    });
    // Shift+click sets the marker.
    plotkit::onClick(plot_, [this](QMouseEvent* release) {
        // Only a left click with Shift alone sets the marker; other buttons and modifier
        // combinations are ignored.
        if (release->button() != Qt::LeftButton || release->modifiers() != Qt::ShiftModifier)
            return;
        if (const std::optional<double> t = timeAt(release->position().toPoint()))
            setMarker(*t);
    });
    plot_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The context menu is offered only over one of the five panels, with the time under the cursor
    // in ms.
    connect(plot_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (const std::optional<double> t = timeAt(at))
            emit panelMenuRequested(*t, plot_->mapToGlobal(at));
    });
}

std::optional<double> AnalysisView::timeAt(const QPoint& at) const
{
    // Looks only at the five panels in panels_, so a point over the heating panel or the legend
    // gives no time.
    for (QCPAxisRect* rect : panels_) {
        if (rect->rect().contains(at))
            return rect->axis(QCPAxis::atBottom)->pixelToCoord(at.x());
    }
    return std::nullopt;
}

QCPAxisRect* AnalysisView::panel(Panel which) const
{
    return panels_[std::size_t(which)];
}

QCPGraph* AnalysisView::graph(Panel which, std::size_t set) const
{
    // at() throws std::out_of_range for a set index that has no graphs.
    return graphs_.at(set)[std::size_t(which)];
}

QColor AnalysisView::colourOf(std::size_t set) const
{
    // Colours passed to setCurveSets take precedence; sets beyond them fall back to the palette.
    return set < colours_.size() ? colours_[set] : seriesColour(set);
}

void AnalysisView::setCurveSets(std::vector<LabelledCurves> sets, std::vector<QColor> colours)
{
    // The dots point at graphs, so they are removed before clearGraphs. clearGraphs also takes the
    // heating graphs, which is why heatingGraphs_ is emptied here and rebuilt by drawHeating.
    readout_->hide();
    for (const auto& row : dots_) {
        for (QCPItemTracer* dot : row)
            plot_->removeItem(dot);
    }
    dots_.clear();
    plot_->clearGraphs();
    graphs_.clear();
    heatingGraphs_.clear();
    removeMarks();
    sets_ = std::move(sets);
    colours_ = std::move(colours);
    for (std::size_t i = 0; i < sets_.size(); ++i) {
        drawSet(i);
        markDiodePhase(i);
        markRailEnd(i);
    }
    drawHeating();
    showAll();
    showReading(std::nullopt);
    plot_->replot();
}

QCPGraph* AnalysisView::heatingGraph(std::size_t set, std::size_t conductor) const
{
    // Throws std::out_of_range when there is no heating panel, or no such set or conductor.
    return heatingGraphs_.at(set).at(conductor);
}

void AnalysisView::setHeatedConductors(std::vector<HeatedConductor> conductors)
{
    // The panel is added or removed first; the full redraw that follows then draws into it or
    // without it. sets_ and colours_ are passed by value, so they are copied before setCurveSets
    // moves them back in.
    conductors_ = std::move(conductors);
    layOutHeatingPanel();
    // Drawn again, the sets take the panel in or leave it out.
    setCurveSets(sets_, colours_);
}

// Only the lowest panel shows the time's title and tick labels, and only its bottom margin is
// sized automatically.
void AnalysisView::setBottom(QCPAxisRect* rect, bool bottom)
{
    rect->setAutoMargins(bottom ? QCP::msLeft | QCP::msBottom : QCP::msLeft);
    rect->setMargins(QMargins(0, 4, 24, 4));
    QCPAxis* time = rect->axis(QCPAxis::atBottom);
    time->setLabel(bottom ? plotkit::axisTitle(QStringLiteral("时间"), QStringLiteral("ms")) : QString());
    time->setTickLabels(bottom);
}

void AnalysisView::layOutHeatingPanel()
{
    // The force panel is the last of the five, and it is the bottom panel whenever there is no
    // heating panel.
    QCPAxisRect* force = panels_.back();
    if (conductors_.empty()) {
        if (!heatingPanel_)
            return;
        // The graphs, melting lines and key all refer to the heating panel's axes, so they are
        // removed before the panel itself.
        for (const auto& graphs : heatingGraphs_) {
            for (QCPGraph* graph : graphs)
                plot_->removeGraph(graph);
        }
        heatingGraphs_.clear();
        for (QCPItemStraightLine* line : meltingMarks_)
            plot_->removeItem(line);
        meltingMarks_.clear();
        plot_->removeItem(heatingKey_);
        heatingKey_ = nullptr;
        plot_->plotLayout()->remove(heatingPanel_);
        // simplify drops the row the panel leaves empty.
        plot_->plotLayout()->simplify();
        heatingPanel_ = nullptr;
        setBottom(force, true);
        plot_->setMinimumHeight(440);
        return;
    }
    // An existing panel is kept as it is; the new conductors' curves are drawn by drawHeating
    // during the redraw that follows.
    if (heatingPanel_)
        return;
    // A sixth panel as tall as the others.
    plot_->setMinimumHeight(520);
    const QFont tickFont = songFont(9, false);
    const QFont titleFont = songFont(10.5, false);
    heatingPanel_ = new QCPAxisRect(plot_);
    // The legend fills row 0 and the five panels rows 1 to kPanels, so the sixth panel goes in the
    // next row.
    plot_->plotLayout()->addElement(int(kPanels) + 1, 0, heatingPanel_);
    heatingPanel_->setMarginGroup(QCP::msLeft, margins_);
    QCPAxis* time = heatingPanel_->axis(QCPAxis::atBottom);
    QCPAxis* value = heatingPanel_->axis(QCPAxis::atLeft);
    plotkit::prepareAxis(time, QString());
    plotkit::prepareAxis(value, plotkit::axisTitle(QStringLiteral("温升"), QStringLiteral("K")));
    for (QCPAxis* axis : {time, value}) {
        axis->setTickLabelFont(tickFont);
        axis->setLabelFont(titleFont);
    }
    setBottom(force, false);
    setBottom(heatingPanel_, true);
    // The time follows the five panels'; dragging or zooming here moves theirs.
    time->setRange(force->axis(QCPAxis::atBottom)->range());
    connect(force->axis(QCPAxis::atBottom), qOverload<const QCPRange&>(&QCPAxis::rangeChanged), time,
            qOverload<const QCPRange&>(&QCPAxis::setRange));
    heatingPanel_->setRangeDrag(Qt::Horizontal);
    heatingPanel_->setRangeZoom(Qt::Horizontal);
    heatingPanel_->setRangeDragAxes(timeAxes_, {});
    heatingPanel_->setRangeZoomAxes(timeAxes_, {});
}

// Each set's temperature rise of each conductor, in the set's colour (the
// armature solid, the rail dashed), and each conductor's melting point
// as a dotted line; the value axis covers the curves from 0.
void AnalysisView::drawHeating()
{
    // Only the melting lines and the key are cleared here. The old heating graphs were already
    // removed by clearGraphs in setCurveSets, the only caller.
    for (QCPItemStraightLine* line : meltingMarks_)
        plot_->removeItem(line);
    meltingMarks_.clear();
    if (heatingKey_)
        plot_->removeItem(heatingKey_);
    heatingKey_ = nullptr;
    if (!heatingPanel_)
        return;
    QCPAxis* time = heatingPanel_->axis(QCPAxis::atBottom);
    QCPAxis* value = heatingPanel_->axis(QCPAxis::atLeft);
    double highest = 0.0;
    for (std::size_t i = 0; i < sets_.size(); ++i) {
        const std::vector<CurveSample>& samples = sets_[i].curves.samples;
        std::vector<QCPGraph*> graphs;
        for (std::size_t c = 0; c < conductors_.size(); ++c) {
            const std::vector<double> rise =
                temperatureRiseCurve(samples, *conductors_[c].material, conductors_[c].area);
            QVector<double> keys;
            QVector<double> values;
            keys.reserve(qsizetype(rise.size()));
            values.reserve(qsizetype(rise.size()));
            for (std::size_t k = 0; k < rise.size(); ++k) {
                keys.append(timeKey(samples[k]));
                values.append(rise[k]);
                highest = std::max(highest, rise[k]);
            }
            QCPGraph* graph = plot_->addGraph(time, value);
            // The line style is chosen by the label's text, so the armature's label must be
            // exactly the one heatedConductors gives it.
            graph->setPen(QPen(colourOf(i), 1.5, conductors_[c].label == "电枢" ? Qt::SolidLine : Qt::DashLine));
            graph->setName(drawnLabel(sets_[i].label + " " + conductors_[c].label));
            graph->setData(keys, values, true);
            graph->removeFromLegend();
            graphs.push_back(graph);
        }
        heatingGraphs_.push_back(graphs);
    }
    QStringList key;
    for (const HeatedConductor& heated : conductors_) {
        // The line is drawn on the rise axis at the melting point less 20: for a melting point of
        // 660 it is at 640.
        const double melting = heated.material->meltingPoint - 20.0;
        QCPItemStraightLine* line = lineIn(plot_, heatingPanel_, QColor(0xc0, 0x30, 0x20), false, melting);
        line->setPen(QPen(QColor(0xc0, 0x30, 0x20), 1, Qt::DotLine));
        meltingMarks_.push_back(line);
        key << toQString(heated.label) + (heated.label == "电枢" ? QStringLiteral("（实线）") : QStringLiteral("（虚线）")) +
                   QStringLiteral("：") + toQString(heated.material->label) + QStringLiteral("，熔点 ") +
                   plotkit::readoutNumber(heated.material->meltingPoint) + QStringLiteral(" °C");
    }
    // The key sits at the top-left of the panel, its entries joined by an ideographic space.
    heatingKey_ = labelIn(plot_, heatingPanel_, key.join(QStringLiteral("　")), QColor(0x40, 0x40, 0x40));
    heatingKey_->position->setType(QCPItemPosition::ptAxisRectRatio);
    heatingKey_->position->setCoords(0.01, 0.0);
    heatingKey_->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Room above the curves for the key.
    value->setRange(0.0, highest > 0.0 ? highest * 1.35 : 1.0);
}

// The time keys are built once and shared by the set's five graphs.
void AnalysisView::drawSet(std::size_t index)
{
    const LabelledCurves& set = sets_[index];
    QVector<double> keys;
    keys.reserve(qsizetype(set.curves.samples.size()));
    for (const CurveSample& sample : set.curves.samples)
        keys.append(timeKey(sample));
    std::array<QCPGraph*, kPanels> graphs{};
    for (std::size_t p = 0; p < kPanels; ++p) {
        QVector<double> values;
        values.reserve(keys.size());
        for (const CurveSample& sample : set.curves.samples)
            values.append(kPanelSpecs[p].value(sample));
        QCPAxisRect* rect = panels_[p];
        QCPGraph* graph = plot_->addGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
        graph->setPen(QPen(colourOf(index), 1.5));
        graph->setName(drawnLabel(set.label));
        graph->setData(keys, values, true);
        // The legend names each set once, by its current curve.
        if (p != 0)
            graph->removeFromLegend();
        graphs[p] = graph;
    }
    graphs_.push_back(graphs);

    // The readout's dots on this set's curves, filled in its colour.
    std::array<QCPItemTracer*, kPanels> dots{};
    for (std::size_t p = 0; p < kPanels; ++p) {
        // The dots are hidden until showReading places them. They sit on the overlay layer, so
        // setMarker can replot that layer alone.
        auto* dot = new QCPItemTracer(plot_);
        dot->setLayer(QStringLiteral("overlay"));
        dot->setGraph(graphs[p]);
        // Interpolating puts the dot on the curve between samples rather than snapping it to the
        // nearest one.
        dot->setInterpolating(true);
        dot->setStyle(QCPItemTracer::tsCircle);
        dot->setSize(7);
        dot->setPen(QPen(Qt::white, 1));
        dot->setBrush(colourOf(index));
        dot->setClipAxisRect(panels_[p]);
        dot->setSelectable(false);
        dot->setVisible(false);
        dots[p] = dot;
    }
    dots_.push_back(dots);
}

// The diode phase begins where the capacitor's voltage has reached the
// diode's drop: a dashed line in every panel, in the set's colour. The label
// goes with the last set's line, the shot's.
void AnalysisView::markDiodePhase(std::size_t index)
{
    // Sets without a diode phase start get no line. The label is replaced on each call, so it ends
    // up beside the last set that has a start.
    const std::optional<double>& start = sets_[index].curves.diodePhaseStart;
    if (!start)
        return;
    const double at = *start * 1e3;
    for (QCPAxisRect* rect : panels_)
        phaseMarks_.push_back(lineIn(plot_, rect, colourOf(index), true, at));
    if (phaseLabel_)
        plot_->removeItem(phaseLabel_);
    phaseLabel_ = labelIn(plot_, panels_.front(), QStringLiteral("续流"), colourOf(index));
    phaseLabel_->position->setTypeX(QCPItemPosition::ptPlotCoords);
    phaseLabel_->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
    phaseLabel_->position->setCoords(at, 0.0);
    phaseLabel_->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// The rail's end, ℓ in mm, across the position panel.
void AnalysisView::markRailEnd(std::size_t index)
{
    // The rail's length is turned from m into mm, the position panel's unit. Every set gets a
    // line, even when several coincide.
    const double at = sets_[index].curves.railLength * 1e3;
    QCPAxisRect* rect = panels_[kPositionPanel];
    railEndMarks_.push_back(lineIn(plot_, rect, colourOf(index), false, at));
    if (railEndLabel_)
        plot_->removeItem(railEndLabel_);
    railEndLabel_ = labelIn(plot_, rect, QStringLiteral("轨道末端"), colourOf(index));
    railEndLabel_->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
    railEndLabel_->position->setTypeY(QCPItemPosition::ptPlotCoords);
    railEndLabel_->position->setCoords(0.01, at);
    // Below the line: the projectile seldom goes past the rail's end, so the
    // line is mostly at the top of the panel.
    railEndLabel_->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void AnalysisView::removeMarks()
{
    for (QCPItemStraightLine* line : phaseMarks_)
        plot_->removeItem(line);
    for (QCPItemStraightLine* line : railEndMarks_)
        plot_->removeItem(line);
    // The labels are set back to null so that the next markDiodePhase or markRailEnd does not
    // remove a stale item.
    for (QCPItemText** label : {&phaseLabel_, &railEndLabel_}) {
        if (*label)
            plot_->removeItem(*label);
        *label = nullptr;
    }
    phaseMarks_.clear();
    railEndMarks_.clear();
}

// The time axis spans the union of every non-empty set's first and last sample times.
void AnalysisView::showAll()
{
    QCPRange time;
    bool any = false;
    for (const LabelledCurves& set : sets_) {
        const std::vector<CurveSample>& samples = set.curves.samples;
        if (samples.empty())
            continue;
        const QCPRange own(timeKey(samples.front()), timeKey(samples.back()));
        time = any ? QCPRange(std::min(time.lower, own.lower), std::max(time.upper, own.upper)) : own;
        any = true;
    }
    if (!any)
        time = QCPRange(0, 1);
    // A span of zero width, such as a single sample at 3 ms, is widened to 2.5–3.5 ms.
    if (time.size() <= 0)
        time = QCPRange(time.lower - 0.5, time.upper + 0.5);
    for (QCPAxisRect* rect : panels_)
        rect->axis(QCPAxis::atBottom)->setRange(time);
    fitValueAxes();
}

// Each value axis covers every set's curve (and the rail's end), with a
// little room above and below.
void AnalysisView::fitValueAxes()
{
    // Covers the five panels only; drawHeating sets the heating panel's range.
    for (std::size_t p = 0; p < kPanels; ++p) {
        QCPRange range;
        bool any = false;
        const auto include = [&](const QCPRange& more) {
            range = any ? QCPRange(std::min(range.lower, more.lower), std::max(range.upper, more.upper)) : more;
            any = true;
        };
        for (const auto& graphs : graphs_) {
            bool found = false;
            // Each graph's range over all its data is used, not only over the visible time.
            const QCPRange own = graphs[p]->getValueRange(found);
            if (found)
                include(own);
        }
        if (p == kPositionPanel) {
            // The rail's end is included so that its line always lies inside the position panel.
            for (const LabelledCurves& set : sets_)
                include(QCPRange(set.curves.railLength * 1e3, set.curves.railLength * 1e3));
        }
        if (!any)
            range = QCPRange(0, 1);
        // A range gets 5 % room at each end. A flat one gets 5 % of its value, at least 0.5: a
        // flat 100 gives 95 to 105, and a flat 0 gives −0.5 to 0.5.
        const double room = range.size() > 0 ? range.size() * 0.05 : std::max(std::abs(range.lower) * 0.05, 0.5);
        panels_[p]->axis(QCPAxis::atLeft)->setRange(range.lower - room, range.upper + room);
    }
}

// Plain-text form of the readout for readoutText: one line with the time and the marker, then one
// line per set.
QString AnalysisView::readoutAt(double tMs) const
{
    QString text = QStringLiteral("t = ") + plotkit::readoutNumber(tMs) + QStringLiteral(" ms");
    if (marker_) {
        text += QStringLiteral("，标记 ") + plotkit::readoutNumber(*marker_) + QStringLiteral(" ms，Δt = ") +
                deltaText(tMs - *marker_) + QStringLiteral(" ms");
    }
    for (const LabelledCurves& set : sets_) {
        QStringList values;
        for (const PanelSpec& spec : kPanelSpecs) {
            const std::optional<double> value = valueAt(set.curves.samples, spec, tMs);
            QString line = toQString(spec.quantity) + QLatin1Char(' ') + valueText(value, spec);
            // A difference is added only when the set has a value at both the time and the marker.
            const std::optional<double> then = marker_ ? valueAt(set.curves.samples, spec, *marker_) : std::nullopt;
            if (value && then)
                line += QStringLiteral("（Δ ") + deltaText(*value - *then) + QStringLiteral("）");
            values << line;
        }
        text += QStringLiteral("\n【") + toQString(set.label) + QStringLiteral("】") + values.join(QStringLiteral("，"));
    }
    return text;
}

QString AnalysisView::stripHtml(std::optional<double> tMs) const
{
    // The time the values are of: the mouse's, or else the marker's.
    const std::optional<double> at = tMs ? tMs : marker_;
    // Differences are shown only when there is both a mouse time and a marker.
    const bool deltas = tMs && marker_;
    QString head;
    if (tMs)
        head = QStringLiteral("t = ") + plotkit::readoutNumber(*tMs) + QStringLiteral(" ms");
    if (marker_) {
        head += (head.isEmpty() ? QString() : QStringLiteral("　")) + QStringLiteral("标记 ") +
                plotkit::readoutNumber(*marker_) + QStringLiteral(" ms");
    }
    if (deltas)
        head += QStringLiteral("　Δt = ") + deltaText(*tMs - *marker_) + QStringLiteral(" ms");
    // With neither a mouse time nor a marker, the head shows a prompt and every cell shows a dash.
    if (head.isEmpty())
        head = QStringLiteral("移动鼠标读数");

    QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"1\"><tr><td>") + head.toHtmlEscaped() +
                   QStringLiteral("</td>");
    for (const PanelSpec& spec : kPanelSpecs) {
        html += QStringLiteral("<td align=\"right\">&nbsp;&nbsp;") +
                plotkit::axisTitle(toQString(spec.quantity), toQString(spec.unit)).toHtmlEscaped() +
                QStringLiteral("</td>");
    }
    html += QStringLiteral("</tr>");
    for (std::size_t i = 0; i < sets_.size(); ++i) {
        const QString colour = colourOf(i).name();
        const auto coloured = [&colour](const QString& text) {
            return QStringLiteral("<font color=\"") + colour + QStringLiteral("\">") + text + QStringLiteral("</font>");
        };
        // Labels are HTML-escaped before colouring, so markup in a set's name shows as text.
        html += QStringLiteral("<tr><td>") + coloured(QStringLiteral("● ") + toQString(sets_[i].label).toHtmlEscaped()) +
                QStringLiteral("</td>");
        for (const PanelSpec& spec : kPanelSpecs) {
            const std::vector<CurveSample>& samples = sets_[i].curves.samples;
            const std::optional<double> value = at ? valueAt(samples, spec, *at) : std::nullopt;
            QString cell = coloured(value ? plotkit::readoutNumber(*value) : QStringLiteral("—"));
            // With a marker, the difference beneath the value, so that the
            // strip grows no wider.
            const std::optional<double> then = deltas ? valueAt(samples, spec, *marker_) : std::nullopt;
            // With differences shown, every cell gets a second line, a non-breaking space when
            // there is no difference, so the rows keep equal heights.
            if (deltas)
                cell += QStringLiteral("<br><small>") +
                        coloured(value && then ? QStringLiteral("Δ ") + deltaText(*value - *then) : QStringLiteral("&nbsp;")) +
                        QStringLiteral("</small>");
            html += QStringLiteral("<td align=\"right\">&nbsp;&nbsp;") + cell + QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

void AnalysisView::showReading(std::optional<double> tMs)
{
    strip_->setText(stripHtml(tMs));
    // dots_ follows the order of sets_, so sets_[i] is the set of dots_[i].
    for (std::size_t i = 0; i < dots_.size(); ++i) {
        const std::vector<CurveSample>& samples = sets_[i].curves.samples;
        // A dot only where the set has a value: within its time.
        const bool within = tMs && !samples.empty() && *tMs >= timeKey(samples.front()) && *tMs <= timeKey(samples.back());
        for (QCPItemTracer* dot : dots_[i]) {
            dot->setVisible(within);
            if (within)
                dot->setGraphKey(*tMs);
        }
    }
}

// A tab-separated table: a heading row, then one row per set with an empty cell where the set has
// no value at tMs.
QString AnalysisView::valuesAt(double tMs) const
{
    QStringList heading{QStringLiteral("曲线"), QStringLiteral("t (ms)")};
    for (const PanelSpec& spec : kPanelSpecs)
        heading << plotkit::axisTitle(toQString(spec.quantity), toQString(spec.unit));
    QString text = heading.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (const LabelledCurves& set : sets_) {
        QStringList row{toQString(set.label), plotkit::readoutNumber(tMs)};
        for (const PanelSpec& spec : kPanelSpecs) {
            const std::optional<double> value = valueAt(set.curves.samples, spec, tMs);
            row << (value ? plotkit::readoutNumber(*value) : QString());
        }
        text += row.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text;
}

void AnalysisView::moveReadout(double tMs)
{
    readout_->moveTo(tMs);
}

QString AnalysisView::readoutText() const
{
    // Empty while the readout is hidden.
    return readout_->isShown() ? readoutAt(readout_->x()) : QString();
}

void AnalysisView::setMarker(std::optional<double> tMs)
{
    marker_ = tMs;
    // The old marker lines are always removed; nullopt clears the marker.
    for (QCPItemStraightLine* line : markerLines_)
        plot_->removeItem(line);
    markerLines_.clear();
    if (marker_) {
        for (QCPAxisRect* rect : panels_) {
            QCPItemStraightLine* line = lineIn(plot_, rect, QColor(0x40, 0x40, 0x40), true, *marker_);
            line->setLayer(QStringLiteral("overlay"));
            line->setPen(QPen(QColor(0x40, 0x40, 0x40), 1, Qt::DashDotLine));
            markerLines_.push_back(line);
        }
    }
    // The strip is refreshed at the readout's current x, so the differences follow the new marker
    // at once.
    showReading(readout_->isShown() ? std::optional(readout_->x()) : std::nullopt);
    // Only the overlay layer, which holds the marker lines and the dots, is replotted.
    plot_->layer(QStringLiteral("overlay"))->replot();
}

// Ends the painter, so callers must not draw with it afterwards. The readout stays hidden after
// rendering, while the marker lines are shown again and the plot is replotted.
void AnalysisView::render(QCPPainter& painter, int width, int height)
{
    // A picture of the curves: without the readout and the marker.
    readout_->hide();
    for (QCPItemStraightLine* line : markerLines_)
        line->setVisible(false);
    plot_->toPainter(&painter, width, height);
    painter.end();
    for (QCPItemStraightLine* line : markerLines_)
        line->setVisible(true);
    plot_->replot();
}

QByteArray AnalysisView::svg(int width, int height)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(QSize(width, height));
    generator.setViewBox(QRect(0, 0, width, height));
    // Points of text measure as many pixels as they do on the screen.
    generator.setResolution(plot_->logicalDpiX());
    generator.setTitle(QStringLiteral("曲线分析"));
    QCPPainter painter;
    // Returns an empty array when painting cannot begin.
    if (!painter.begin(&generator))
        return {};
    // Vectorised mode with no caching makes the generator receive vector drawing calls rather than
    // cached pixmaps.
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    render(painter, width, height);
    // The generated bytes are passed through portableSvg before they are returned.
    return portableSvg(bytes);
}

QByteArray AnalysisView::png(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // The white fill is the picture's background, since the premultiplied ARGB image starts
    // uninitialised.
    image.fill(Qt::white);
    QCPPainter painter;
    if (!painter.begin(&image))
        return {};
    // render ends the painter, so the image is finished before it is saved.
    render(painter, width, height);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed PNG encoding returns an empty array, the same as a painter that cannot begin.
    if (!image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

} // namespace quarvel::ui
