#include "ui/long_run.h"

#include "ui/fonts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace quarvel::ui {

QString simulatedTimeText(double seconds)
{
    struct Unit {
        double perSecond;
        const char* name;
    };
    static constexpr Unit kUnits[] = {{1e6, "µs"}, {1e3, "ms"}, {1.0, "s"}};
    std::size_t unit = 0;
    while (unit + 1 < std::size(kUnits) && seconds * kUnits[unit].perSecond >= 999.95)
        ++unit;
    const double value = seconds * kUnits[unit].perSecond;
    const int decimals = value < 9.9995 ? 3 : value < 99.995 ? 2 : value < 999.95 ? 1 : 0;
    return QString::number(value, 'f', decimals) + QLatin1Char(' ') + QString::fromUtf8(kUnits[unit].name);
}

QString groupedCount(std::uint64_t count)
{
    QString digits = QString::number(count);
    for (auto at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return digits;
}

namespace {

QString timeLine(double seconds)
{
    return QStringLiteral("模拟时间 %1").arg(simulatedTimeText(seconds));
}

QString passesLine(std::uint64_t passes)
{
    return QStringLiteral("已计算 %1 步").arg(groupedCount(passes));
}

// The progress bar counts tenths of a percent of the rail.
constexpr int kTravelSteps = 1000;

} // namespace

// The progress window of a long run: the simulated time, the passes, how far
// along the rails the projectile has got, and "取消". Its size follows its
// contents, so no text is ever cut off, whatever the font and scale.
class ProgressWindow : public QDialog {
public:
    explicit ProgressWindow(QWidget* over) : QDialog(over ? over->window() : nullptr)
    {
        setObjectName(QStringLiteral("ProgressWindow"));
        setWindowTitle(QStringLiteral("正在计算"));
        setWindowModality(Qt::ApplicationModal);
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        setFont(songFont(10.5, false));
        auto* layout = new QVBoxLayout(this);
        layout->setSizeConstraint(QLayout::SetFixedSize);

        // Room for the widest texts a run can reach, so that the window keeps
        // its width as the figures grow.
        time = addLine(*layout, QStringLiteral("SimulatedTime"), timeLine(999.9e-6));
        passes = addLine(*layout, QStringLiteral("Passes"), passesLine(kDischargePassLimit));
        addLine(*layout, QStringLiteral("TravelCaption"), QStringLiteral("弹丸在导轨上的行程"));
        travel = new QProgressBar(this);
        travel->setObjectName(QStringLiteral("Travel"));
        travel->setRange(0, kTravelSteps);
        layout->addWidget(travel);

        cancel = new QPushButton(QStringLiteral("取消"), this);
        cancel->setObjectName(QStringLiteral("Cancel"));
        layout->addWidget(cancel, 0, Qt::AlignRight);
        connect(cancel, &QPushButton::clicked, this, [this] { cancelled = true; });
    }

    // position and railLength in m; a position off the rails shows as an end.
    void report(std::uint64_t passCount, double simulatedTime, double position, double railLength)
    {
        time->setText(timeLine(simulatedTime));
        passes->setText(passesLine(passCount));
        const double travelled = railLength > 0.0 ? position / railLength : 0.0;
        travel->setValue(travelled > 0.0 ? int(std::min(travelled, 1.0) * kTravelSteps) : 0);
    }

    QLabel* time;
    QLabel* passes;
    QProgressBar* travel;
    QPushButton* cancel;
    bool cancelled = false;

protected:
    // Closing the window cancels the run too.
    void closeEvent(QCloseEvent* event) override
    {
        cancelled = true;
        event->ignore();
    }

private:
    QLabel* addLine(QVBoxLayout& layout, const QString& name, const QString& widest)
    {
        auto* line = new QLabel(widest, this);
        line->setObjectName(name);
        line->setMinimumWidth(line->sizeHint().width());
        layout.addWidget(line);
        return line;
    }
};

LongRunWatch::LongRunWatch(QWidget* over, std::chrono::milliseconds showAfter) : over_(over), showAfter_(showAfter)
{
    clock_.start();
}

LongRunWatch::~LongRunWatch() = default;

bool LongRunWatch::keepGoing(std::uint64_t passes, double simulatedTime, double position, double railLength)
{
    const qint64 elapsed = clock_.elapsed();
    if (!window_) {
        if (elapsed < showAfter_.count())
            return true;
        window_ = std::make_unique<ProgressWindow>(over_);
        window_->report(passes, simulatedTime, position, railLength);
        window_->show();
    } else if (elapsed - lastRefresh_ < 50) {
        return !window_->cancelled;
    }
    // Now and then: the figures, a repaint, and a chance to press "取消".
    lastRefresh_ = elapsed;
    window_->report(passes, simulatedTime, position, railLength);
    QApplication::processEvents();
    return !window_->cancelled;
}

} // namespace quarvel::ui
