#include "ui/ledger_chart.h"

#include "ui/plot_kit.h"
#include "ui/text.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quarvel::ui {

namespace {

// Room for the labels past the longest bar, and beyond a bar below zero, as
// fractions of the span of the shares.
constexpr double labelRoom = 0.3;
constexpr double belowZeroRoom = 0.05;

QCPBars* addBars(QCustomPlot* plot, const QString& name, const QColor& colour, Qt::BrushStyle fill)
{
    auto* bars = new QCPBars(plot->yAxis, plot->xAxis);
    bars->setObjectName(name);
    bars->setWidth(0.6);
    bars->setPen(QPen(colour.darker(130), 1));
    bars->setBrush(QBrush(colour, fill));
    return bars;
}

// The categories down the left axis, the first at the top, by the ledger's own names.
void setupCategoryAxis(QCustomPlot* plot, const std::vector<LedgerShare>& shares)
{
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    for (std::size_t i = 0; i < shares.size(); ++i)
        ticker->addTick(double(i + 1), toQString(shares[i].line->label));
    QCPAxis* axis = plot->yAxis;
    axis->setTicker(ticker);
    axis->setRange(0.4, double(shares.size()) + 0.6);
    axis->setRangeReversed(true);
    axis->setTickLength(0, 0);
    axis->setSubTicks(false);
    axis->grid()->setVisible(false);
}

// The shares along the bottom axis in %, from zero (or from just below the
// subtracted bar) to past the longest bar, with room for its label.
void setupShareAxis(QCustomPlot* plot, const std::vector<LedgerShare>& shares)
{
    double low = 0.0;
    double high = 0.0;
    for (const LedgerShare& share : shares) {
        if (std::isfinite(share.percent)) {
            low = std::min(low, share.percent);
            high = std::max(high, share.percent);
        }
    }
    const double span = high - low > 0.0 ? high - low : 1.0;
    QCPAxis* axis = plot->xAxis;
    plotkit::prepareAxis(axis, plotkit::axisTitle(QStringLiteral("占释放能量"), QStringLiteral("%")));
    axis->setRange(low < 0.0 ? low - belowZeroRoom * span : 0.0, high + labelRoom * span);
    axis->grid()->setZeroLinePen(QPen(Qt::black, 1));
}

// Each bar's share to the right of it: past the end of a bar above zero,
// past the zero line for one below; the subtracted one in its bar's colour.
void addShareLabel(QCustomPlot* plot, double key, double percent, const QColor& colour)
{
    auto* label = new QCPItemText(plot);
    label->position->setAxes(plot->xAxis, plot->yAxis);
    label->position->setType(QCPItemPosition::ptPlotCoords);
    label->position->setCoords(std::max(percent, 0.0), key);
    label->setPositionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setPadding(QMargins(5, 0, 0, 0));
    label->setClipToAxisRect(false);
    label->setFont(plot->font());
    label->setColor(colour);
    label->setText(shareLabel(percent));
    label->setSelectable(false);
}

} // namespace

QString shareLabel(double percent)
{
    QString digits = QString::number(percent, 'f', 1);
    if (digits == QStringLiteral("-0.0"))
        digits = QStringLiteral("0.0");
    return digits + QStringLiteral(" %");
}

QCustomPlot* makeLedgerChart(QWidget* parent, const EnergyLedger& ledger)
{
    const std::vector<LedgerShare> shares = ledgerShares(ledger);
    auto* plot = new QCustomPlot(parent);
    plot->setObjectName(QStringLiteral("LedgerChart"));
    plot->setMinimumSize(600, 320);
    plotkit::prepare(plot);
    const std::vector<QColor>& colours = plotkit::seriesColours();
    QCPBars* sinks = addBars(plot, QStringLiteral("sinks"), colours[5], Qt::SolidPattern);
    // The subtracted line in another colour and hatched, below zero.
    QCPBars* subtracted = addBars(plot, QStringLiteral("subtracted"), colours[4], Qt::BDiagPattern);
    for (std::size_t i = 0; i < shares.size(); ++i) {
        const double key = double(i + 1);
        QCPBars* bars = shares[i].line->role == LedgerRole::Subtracted ? subtracted : sinks;
        bars->addData(key, shares[i].percent);
        addShareLabel(plot, key, shares[i].percent, bars == subtracted ? colours[4].darker(130) : Qt::black);
    }
    setupCategoryAxis(plot, shares);
    setupShareAxis(plot, shares);
    return plot;
}

} // namespace quarvel::ui
