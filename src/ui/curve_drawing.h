#pragma once

// The curve plots of the results window: each run reads the main window's
// parameters and the figures of the last shot, steps the discharge again and
// draws as it steps; and the buttons that erase the drawings.

namespace quarvel::ui {

class WindowRegistry;
class CombinedCurveWindow;
class CurveWindow;

// "图像输出": all four curves into the combined window.
void drawCombinedPlot(WindowRegistry& windows);

// "清屏" of the combined window.
void clearCombinedPlot(CombinedCurveWindow& window);

// "分别输出": each curve into a window of its own.
void drawSeparatePlots(WindowRegistry& windows);

// "清屏" of a curve window: erases that window.
void clearCurveWindow(CurveWindow& window);

// "全部清屏": erases all four curve windows, creating (not showing) any that is missing.
void clearAllCurveWindows(WindowRegistry& windows);

} // namespace quarvel::ui
