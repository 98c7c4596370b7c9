#include "ui/long_run.h"

#include "platform/number_text.h"
#include "ui/fonts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarvel::ui {

// The progress window of a long run.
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
        progress = new QLabel(this);
        progress->setObjectName(QStringLiteral("Progress"));
        progress->setMinimumWidth(280);
        layout->addWidget(progress);
        cancel = new QPushButton(QStringLiteral("取消"), this);
        cancel->setObjectName(QStringLiteral("Cancel"));
        layout->addWidget(cancel, 0, Qt::AlignRight);
        connect(cancel, &QPushButton::clicked, this, [this] { cancelled = true; });
    }

    void report(std::uint64_t passes, double simulatedTime)
    {
        progress->setText(QStringLiteral("模拟时间 %1 ms，已计算 %2 步")
                              .arg(QString::fromStdString(formatNumber(simulatedTime * 1000.0)))
                              .arg(passes));
    }

    QLabel* progress;
    QPushButton* cancel;
    bool cancelled = false;

protected:
    // Closing the window cancels the run too.
    void closeEvent(QCloseEvent* event) override
    {
        cancelled = true;
        event->ignore();
    }
};

LongRunWatch::LongRunWatch(QWidget* over, std::chrono::milliseconds showAfter) : over_(over), showAfter_(showAfter)
{
    clock_.start();
}

LongRunWatch::~LongRunWatch() = default;

bool LongRunWatch::keepGoing(std::uint64_t passes, double simulatedTime)
{
    const qint64 elapsed = clock_.elapsed();
    if (!window_) {
        if (elapsed < showAfter_.count())
            return true;
        window_ = std::make_unique<ProgressWindow>(over_);
        window_->report(passes, simulatedTime);
        window_->show();
    } else if (elapsed - lastRefresh_ < 50) {
        return !window_->cancelled;
    }
    // Now and then: the figures, a repaint, and a chance to press "取消".
    lastRefresh_ = elapsed;
    window_->report(passes, simulatedTime);
    QApplication::processEvents();
    return !window_->cancelled;
}

} // namespace quarvel::ui
