#include "ui/sweep_plot.h"

#include "ui/fonts.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quarvel::ui {

namespace {

// The plot area's distance from the widget's edges, in pixels: the y scale
// goes in the left margin, the y label in the top one, the x scale and the
// x label in the bottom one.
constexpr double kLeftMargin = 78;
constexpr double kTopMargin = 34;
constexpr double kRightMargin = 22;
constexpr double kBottomMargin = 50;

} // namespace

SweepPlot::SweepPlot(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SweepPlot"));
    setMinimumSize(420, 300);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void SweepPlot::setAxes(const QString& xLabel, const QString& yLabel, FigureBetter better)
{
    xLabel_ = xLabel;
    yLabel_ = yLabel;
    better_ = better;
    update();
}

void SweepPlot::setPoints(std::vector<QPointF> points)
{
    points_ = std::move(points);
    update();
}

std::optional<QPointF> SweepPlot::best() const
{
    if (points_.empty())
        return std::nullopt;
    return *std::max_element(points_.begin(), points_.end(), [this](const QPointF& a, const QPointF& b) {
        return better_ == FigureBetter::Higher ? a.y() < b.y() : a.y() > b.y();
    });
}

void SweepPlot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(songFont(9, false));
    const QRectF area(kLeftMargin, kTopMargin, width() - kLeftMargin - kRightMargin,
                     height() - kTopMargin - kBottomMargin);
    p.setPen(Qt::black);
    p.drawLine(area.bottomLeft(), area.bottomRight());
    p.drawLine(area.bottomLeft(), area.topLeft());
    p.drawText(QRectF(area.left(), area.bottom() + 24, area.width(), 20), Qt::AlignHCenter, xLabel_);
    p.drawText(QRectF(4, 4, width() - 8, 22), Qt::AlignLeft | Qt::AlignVCenter, yLabel_);
    if (points_.empty())
        return;

    double x0 = points_.front().x(), x1 = x0, y0 = points_.front().y(), y1 = y0;
    for (const QPointF& q : points_) {
        x0 = std::min(x0, q.x()), x1 = std::max(x1, q.x());
        y0 = std::min(y0, q.y()), y1 = std::max(y1, q.y());
    }
    if (x1 == x0)
        x0 -= 1, x1 += 1;
    if (y1 == y0)
        y0 -= std::max(1.0, std::fabs(y0) * 0.1), y1 += std::max(1.0, std::fabs(y1) * 0.1);
    const auto at = [&](const QPointF& q) {
        return QPointF(area.left() + (q.x() - x0) / (x1 - x0) * area.width(),
                       area.bottom() - (q.y() - y0) / (y1 - y0) * area.height());
    };
    for (int i = 0; i <= 4; ++i) {
        const double fx = x0 + (x1 - x0) * i / 4;
        const double fy = y0 + (y1 - y0) * i / 4;
        const QPointF tx(area.left() + area.width() * i / 4, area.bottom());
        const QPointF ty(area.left(), area.bottom() - area.height() * i / 4);
        p.setPen(QColor(225, 225, 225));
        p.drawLine(QPointF(tx.x(), area.top()), tx);
        p.drawLine(ty, QPointF(area.right(), ty.y()));
        p.setPen(Qt::black);
        // Six significant digits are plenty for a scale.
        p.drawText(QRectF(tx.x() - 45, tx.y() + 4, 90, 16), Qt::AlignHCenter, QString::number(fx, 'g', 6));
        p.drawText(QRectF(2, ty.y() - 8, area.left() - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(fy, 'g', 6));
    }
    QPainterPath path(at(points_.front()));
    for (const QPointF& q : points_)
        path.lineTo(at(q));
    p.setPen(QPen(QColor(0, 0, 255), 1.5));
    p.drawPath(path);
    p.setBrush(QColor(0, 0, 255));
    for (const QPointF& q : points_)
        p.drawEllipse(at(q), 2.5, 2.5);
    if (const auto b = best()) {
        p.setPen(QPen(QColor(220, 0, 0), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(at(*b), 7, 7);
        // The label above the point, kept inside the plot.
        const double labelX = std::clamp(at(*b).x() - 60, 2.0, width() - 122.0);
        const double labelY = std::max(at(*b).y() - 26, 2.0);
        p.drawText(QRectF(labelX, labelY, 120, 16), Qt::AlignHCenter,
                   better_ == FigureBetter::Higher ? QStringLiteral("最佳（最大）") : QStringLiteral("最佳（最小）"));
    }
}

} // namespace quarvel::ui
