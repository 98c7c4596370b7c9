/*
 * Builds the list of tool windows for the 工具 menu, once. Each row joins a window class's toolName,
 * caption, menu letter, shortcuts and right-click flag with a factory that constructs that class.
 */
#include "ui/tool_table.h"

#include "ui/analysis_window.h"
#include "ui/design_check_window.h"
#include "ui/fit_window.h"
#include "ui/optimizer_window.h"
#include "ui/step_error_window.h"
#include "ui/sweep_window.h"

namespace quarvel::ui {

namespace {

// Every row stores this one factory shape in ToolEntry::make, so W must be constructible from
// (WindowRegistry&, QWidget&, DesignAccess&).
template <class W>
ToolWindow* make(WindowRegistry& windows, QWidget& owner, DesignAccess& design)
{
    return new W(windows, owner, design);
}

template <class W>
ToolEntry entry(const QString& caption, QChar key, QList<QKeySequence> shortcuts = {}, bool onContextMenu = false)
{
    return {W::toolName, caption, key, std::move(shortcuts), onContextMenu, &make<W>};
}

} // namespace

const std::vector<ToolEntry>& toolTable()
{
    // A function-local static is built on the first call and then returned unchanged, so row order
    // here is the menu order.
    static const std::vector<ToolEntry> table{
        entry<ParameterSweepWindow>(QStringLiteral("参数扫描…"), u'W', {}, true),
        entry<CurveAnalysisWindow>(QStringLiteral("曲线分析…"), u'A', {QKeySequence(Qt::CTRL | Qt::Key_G)}),
        entry<DesignOptimizerWindow>(QStringLiteral("设计优化…"), u'O'),
        entry<TraceFitWindow>(QStringLiteral("拟合实测波形…"), u'F'),
        entry<StepErrorWindow>(QStringLiteral("步长误差…"), u'T'),
        entry<DesignCheckWindow>(QStringLiteral("设计校核…"), u'D'),
    };
    return table;
}

} // namespace quarvel::ui
