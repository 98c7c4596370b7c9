/*
 * Compares each shot figure computed with the design's fixed time step against a continuous-model
 * solution at a relative tolerance. The result is a table with one row per figure. measure takes a
 * snapshot of the design's texts, shows the setting, and starts a background run. On completion,
 * measured stores the report or clears it on error, fills the table through showReport, and writes
 * the verdict. Only the figures in kStepJudgedFigures are set in bold and can be highlighted. The
 * destructor stops any run still going.
 */
#include "ui/step_error_window.h"

#include "ui/design_access.h"
#include "ui/dialogs.h"
#include "ui/quantities.h"
#include "ui/text.h"
#include "ui/window_keys.h"
#include "ui/window_registry.h"

#include "core/launcher_params.h"
#include "core/shot_result.h"
#include "platform/number_text.h"
#include "studies/cancel_watch.h"

#include <QAbstractItemView>
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quarvel::ui {

namespace {

// This style colours the status line on an error and the verdict when there is a warning. Clearing
// the style sheet restores the default colour.
const QString kWarningStyle = QStringLiteral("color: #a03000");
// This is the background of every cell in a row whose judged deviation is over the limit.
const QColor kFlaggedBackground(255, 218, 200);

// Whether the figure at that place decides the coarse-step warning.
bool judged(std::size_t figure)
{
    // This is a linear search over kStepJudgedFigures. It runs once per row when the table is
    // built and again on each showReport.
    return std::find(kStepJudgedFigures.begin(), kStepJudgedFigures.end(), figure) != kStepJudgedFigures.end();
}

QString valueText(const std::optional<double>& value)
{
    // An empty optional, meaning the model gave no value, shows as a dash.
    return value ? QString::fromStdString(formatNumber(*value)) : QStringLiteral("—");
}

// A deviation in per cent, to three significant digits with its sign:
// "+0.0123 %", "−2.5 %"; "—" where it is undefined.
QString deviationText(const std::optional<double>& deviation)
{
    if (!deviation)
        return QStringLiteral("—");
    // The fraction becomes per cent, and 'g' keeps three significant digits. For example, 0.000123
    // gives 0.0123, shown as "+0.0123 %", and 0.12345 gives 12.345, shown as "+12.3 %".
    const double percent = *deviation * 100.0;
    // An exact zero is shown without a sign.
    if (percent == 0.0)
        return QStringLiteral("0 %");
    return (percent > 0.0 ? QStringLiteral("+") : QString()) + QString::number(percent, 'g', 3) +
           QStringLiteral(" %");
}

QTableWidgetItem* cell(const QString& text, bool numeric)
{
    // The table takes ownership of the item once setItem is called.
    auto* item = new QTableWidgetItem(text);
    if (numeric)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

StepErrorWindow::StepErrorWindow(WindowRegistry& windows, QWidget& owner, DesignAccess& design)
    : ToolWindow(windows, owner, QStringLiteral("StepErrorWindow"), QStringLiteral("步长误差"), QSize(600, 560)),
      windows_(windows), design_(design)
{
    setting = new QLabel(this);
    setting->setWordWrap(true);
    // There is one row per figure, and row f is figure f. The loops below assume that SchemeColumn
    // through DeviationColumn are consecutive and that FigureColumn through DeviationColumn cover
    // every column.
    table = new QTableWidget(int(shotFigureTable.size()), 4, this);
    table->setHorizontalHeaderLabels({QStringLiteral("结果"), QStringLiteral("固定步长"),
                                      QStringLiteral("连续模型"), QStringLiteral("差异")});
    table->horizontalHeaderItem(SchemeColumn)
        ->setToolTip(QStringLiteral("按设计的时间步长逐步计算，与“求解”按钮和结果窗口相同"));
    table->horizontalHeaderItem(ContinuousColumn)
        ->setToolTip(QStringLiteral("时间步长趋于 0 的极限，按容差自适应求解"));
    table->horizontalHeaderItem(DeviationColumn)
        ->setToolTip(QStringLiteral("（固定步长 − 连续模型）/ |连续模型|"));
    table->verticalHeader()->setVisible(false);
    // Rows as tall as a line of text, so that all eighteen show at once.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The fixed row height is the font's line height plus 6 pixels.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The figure names take the spare width, and the three number columns fit their contents.
    table->horizontalHeader()->setSectionResizeMode(FigureColumn, QHeaderView::Stretch);
    for (std::size_t f = 0; f < shotFigureTable.size(); ++f) {
        QTableWidgetItem* name = cell(toQString(shotFigureTable[f].label), false);
        name->setToolTip(figureDescription(f));
        if (judged(f)) {
            // The three that decide the warning stand in bold.
            QFont bold = table->font();
            bold.setBold(true);
            name->setFont(bold);
        }
        table->setItem(int(f), FigureColumn, name);
        for (int column = SchemeColumn; column <= DeviationColumn; ++column)
            table->setItem(int(f), column, cell(QString(), true));
    }
    verdict = new QLabel(this);
    verdict->setWordWrap(true);
    verdict->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status = new QLabel(this);
    status->setWordWrap(true);
    recompute = new QPushButton(QStringLiteral("重新计算"), this);
    copy = new QPushButton(QStringLiteral("复制"), this);

    // Named as the members, for the tools that address controls by name.
    setting->setObjectName(QStringLiteral("setting"));
    table->setObjectName(QStringLiteral("table"));
    verdict->setObjectName(QStringLiteral("verdict"));
    status->setObjectName(QStringLiteral("status"));
    recompute->setObjectName(QStringLiteral("recompute"));
    copy->setObjectName(QStringLiteral("copy"));
    showFocusFrames(*this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(recompute);
    buttons->addWidget(copy);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(body());
    layout->addWidget(setting);
    layout->addWidget(table, 1);
    auto* note = new QLabel(QStringLiteral("粗体的三个结果决定时间步长是否太粗，差异超过 1 % 时以底色标出。"
                                           "剩余的电感能量、电容电压等在连续模型中接近 0，"
                                           "它们的相对差异再大也不说明步长太粗。"),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addWidget(verdict);
    layout->addWidget(status);
    layout->addLayout(buttons);

    // Recalculation runs inside the registry's guard, and so does the clipboard copy.
    connect(recompute, &QPushButton::clicked, this, [this] { windows_.guard([this] { measure(); }); });
    connect(copy, &QPushButton::clicked, this,
            [this] { windows_.guard([this] { windows_.dialogs().setClipboardText(tableText()); }); });
    // The first measurement starts as soon as the window is built.
    measure();
}

StepErrorWindow::~StepErrorWindow()
{
    run_.stop();
}

void StepErrorWindow::measure()
{
    // The texts and the tolerance are copied before the run starts. The background work uses this
    // snapshot, so edits made to the design while it runs do not change the result.
    const ParamTexts texts = design_.texts();
    const double tolerance = tolerance_;
    setting->setText(paramTitle(launcherParamInfo(&LauncherParams::timeStep)) + QStringLiteral("：") +
                     QString::fromStdString(texts[launcherParamIndex(&LauncherParams::timeStep)]) +
                     QStringLiteral("　　连续模型的相对容差：") +
                     QString::fromStdString(formatNumber(tolerance)));
    status->setText(QStringLiteral("计算中…"));
    status->setStyleSheet(QString());
    // Recalculation stays disabled until measured runs, whether the run succeeds or fails.
    recompute->setEnabled(false);
    // The work lambda captures only the copied texts and tolerance, never this. Only the
    // completion lambda touches the window.
    run_.start<Measured>(
        this,
        [texts, tolerance](const std::atomic<bool>* cancelled) {
            // The texts are converted to parameters inside the background work, not on the
            // window's thread.
            const LauncherParams params = launcherParamsFromTexts(textsOf(texts));
            CancelWatch watch(cancelled);
            // CancelWatch passes the run's cancel flag into the measurement.
            Measured result{measureStepError(params, bankTexts(texts), tolerance, &watch), {}};
            // The warning is worked out from the finished report together with the same
            // parameters.
            result.warning = measuredStepWarning(result.report, params);
            return result;
        },
        [this](std::shared_ptr<Measured> result, std::shared_ptr<RuntimeError> error) {
            measured(std::move(result), std::move(error));
        });
}

void StepErrorWindow::measured(std::shared_ptr<Measured> result, std::shared_ptr<RuntimeError> error)
{
    recompute->setEnabled(true);
    // On an error, the report is cleared so that showReport blanks every number and highlight. The
    // verdict is emptied and the error is written into status in the warning colour.
    if (error) {
        report_.reset();
        showReport();
        verdict->setText(QString());
        status->setStyleSheet(kWarningStyle);
        reportRunError(*error, *status);
        return;
    }
    // On success, the earlier report is replaced, status is cleared, and the verdict shows either
    // the warning or the confirmation text.
    report_ = result->report;
    showReport();
    status->setText(QString());
    if (result->warning) {
        verdict->setText(QString::fromStdString(*result->warning));
        verdict->setStyleSheet(kWarningStyle);
    } else {
        verdict->setText(QStringLiteral("出口速度、峰值电流和转换效率的差异都不超过 1 %：时间步长足够细。"));
        verdict->setStyleSheet(QString());
    }
}

void StepErrorWindow::showReport()
{
    for (std::size_t f = 0; f < shotFigureTable.size(); ++f) {
        const int row = int(f);
        // With no report, every number cell gets empty text and no highlight.
        const FigureComparison* figure = report_ ? &report_->figures[f] : nullptr;
        table->item(row, SchemeColumn)->setText(figure ? valueText(figure->scheme) : QString());
        table->item(row, ContinuousColumn)->setText(figure ? valueText(figure->continuous) : QString());
        table->item(row, DeviationColumn)->setText(figure ? deviationText(figure->deviation) : QString());
        // Only the deciding figures stand out: what the continuous model
        // takes to almost nothing (the inductor's energy left, the voltage at
        // the end) deviates by a large fraction of almost nothing.
        const bool over = judged(f) && figure && figure->deviation &&
                          std::fabs(*figure->deviation) > kStepDeviationLimit;
        for (int column = FigureColumn; column <= DeviationColumn; ++column) {
            QTableWidgetItem* item = table->item(row, column);
            // The flag is stored on every cell of the row. flagged reads it back from the
            // deviation column.
            item->setData(Qt::UserRole, over);
            item->setBackground(over ? QBrush(kFlaggedBackground) : QBrush());
        }
    }
}

bool StepErrorWindow::flagged(int row) const
{
    // This returns true only for a judged figure whose deviation was defined and over
    // kStepDeviationLimit in the last showReport.
    return table->item(row, DeviationColumn)->data(Qt::UserRole).toBool();
}

// The copied text is the setting line, then the header, then one tab-separated line per row, then
// the verdict if it is not empty. The status line is not included.
QString StepErrorWindow::tableText() const
{
    QString text = setting->text() + QLatin1Char('\n');
    QStringList cells;
    for (int column = 0; column < table->columnCount(); ++column)
        cells << table->horizontalHeaderItem(column)->text();
    text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (int row = 0; row < table->rowCount(); ++row) {
        cells.clear();
        for (int column = 0; column < table->columnCount(); ++column)
            cells << table->item(row, column)->text();
        text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    if (!verdict->text().isEmpty())
        text += verdict->text() + QLatin1Char('\n');
    return text;
}

} // namespace quarvel::ui
