/*
 * PlotWindow lays a Canvas over a program window and keeps a record of each run drawn since the
 * last clear. Its right-click menu saves the grabbed window as a PNG, or passes those records and
 * the window's curves to writeCurveCsv to produce a CSV. CurveWindow binds its label and its two
 * buttons. One button clears this window and the other clears all four curve windows, and both go
 * through the error guard.
 */
#include "ui/plot_window.h"

#include "ui/curve_drawing.h"
#include "ui/dialogs.h"
#include "ui/file_device.h"

#include <QLabel>
#include <QPushButton>

namespace quarvel::ui {

PlotWindow::PlotWindow(WindowRegistry& windows, const WindowSpec& spec, std::span<const ControlRow> rows,
                       std::vector<plots::Curve> curves)
    : ProgramWindow(windows, spec, rows), canvas_(new Canvas(*this)), curves_(std::move(curves))
{
    // The drawing lies over the pictures and labels, under the buttons.
    canvas_->raise();
    for (QPushButton* button : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        button->raise();
}

RecordedRun& PlotWindow::beginRun(const PlotInputs& inputs, double chargeVoltage)
{
    // A new run starts with zero steps. The returned reference stays valid only until runs_ next
    // grows or is cleared.
    return runs_.emplace_back(RecordedRun{inputs, chargeVoltage, 0});
}

void PlotWindow::clearDrawing()
{
    canvas_->clear();
    // The runs are forgotten together with the drawing, so an export holds only the points that
    // are still on screen.
    runs_.clear();
}

std::vector<ProgramWindow::ContextAction> PlotWindow::contextActions()
{
    return {
        {QStringLiteral("保存图像…"), [this] { savePicture(); }, {}, u'S'},
        {QStringLiteral("导出数据…"), [this] { exportData(); }, {}, u'D'},
    };
}

void PlotWindow::savePicture()
{
    const QString path = windows().dialogs().saveFile(this, QStringLiteral("保存图像"), QStringLiteral("PNG 图像 (*.png)"),
                                                     QStringLiteral("png"));
    // An empty path writes nothing.
    if (path.isEmpty())
        return;
    // grab() renders the widget with its children, so the picture shows the drawing together with
    // the labels and buttons.
    const QImage picture = grab().toImage();
    writeFileWhole(path, [&picture](QIODevice& file) { return picture.save(&file, "PNG"); });
}

void PlotWindow::exportData()
{
    const QString path = windows().dialogs().saveFile(this, QStringLiteral("导出数据"), QStringLiteral("CSV 文件 (*.csv)"),
                                                     QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    writeFileWhole(path, [this](QIODevice& file) {
        // The flag turns false at the first short write and stays false. The && then skips every
        // later file.write, while writeCurveCsv still passes the remaining text.
        bool written = true;
        writeCurveCsv(runs_, curves_, [&file, &written](std::string_view text) {
            written = written && file.write(text.data(), qint64(text.size())) == qint64(text.size());
        });
        return written;
    });
}

CurveWindow::CurveWindow(WindowRegistry& windows, const WindowSpec& spec, std::span<const ControlRow> rows,
                         plots::Curve curve, OwnClearButton own)
    : PlotWindow(windows, spec, rows, {curve})
{
    controls().bind("Label1", Label1);
    controls().bind("Command1", Command1);
    controls().bind("Command2", Command2);
    // For example, with own == Command2, Command2 clears this window and Command1 clears all four.
    QPushButton* clearOwn = own == OwnClearButton::Command1 ? Command1 : Command2;
    QPushButton* clearAll = own == OwnClearButton::Command1 ? Command2 : Command1;
    connect(clearOwn, &QPushButton::clicked, this, &CurveWindow::clearCurveWindowClicked);
    connect(clearAll, &QPushButton::clicked, this, &CurveWindow::clearAllCurveWindowsClicked);
}

void CurveWindow::clearCurveWindowClicked()
{
    guard([this] { clearCurveWindow(*this); });
}

void CurveWindow::clearAllCurveWindowsClicked()
{
    guard([this] { clearAllCurveWindows(windows()); });
}

} // namespace quarvel::ui
