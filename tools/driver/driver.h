#pragma once

#include "platform/runtime_error.h"
#include "ui/dialogs.h"
#include "ui/recording_reporter.h"
#include "ui/window_registry.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::driver {

using ui::RecordingReporter;

// Lets the event loop do what is pending: closed windows are deleted.
void settleEvents();

// Drops the offscreen platform's notices that it cannot do what a window asked
// of it ("This plugin does not support raise()"), which showing windows prints
// once a show; every other message goes where it went before.
void silenceOffscreenNotices();

// Runs the program's real windows and answers one command line at a time,
// addressing windows and controls by name ("Form1", "Form1.Text7",
// "Form2.Label21(0)"). It starts as the program does, with the main window shown.
//
//   set W.C TEXT    types TEXT (the rest of the line) into a field, chooses
//                   the entry TEXT of a list (or the entry whose data is TEXT,
//                   as "us" for "µs"), or gives a number box the value TEXT -> ok
//   get W.C         a field's text, a label's (line breaks as \n) or button's caption
//   display W.C     a field's text as the field draws it (a number too wide
//                   for its field shortened, while the field lacks the focus)
//   click W.C       presses a button        -> ok | error KIND: MESSAGE
//   press W.C KEY   gives the control the focus and sends it a key by its Qt
//                   name (Return, Enter, Space, Escape, Shift+F10, Menu)
//                                           -> ok | error KIND: MESSAGE
//   exists W        1 or 0 (creates nothing)
//   visible W       1 or 0 (creates nothing)
//   close W         closes it as its close box would               -> ok
//   caption W       the title bar's text
//   size W          client width and height in pixels (below a menu bar)
//   rect W.C        left top width height in pixels, in the client area
//   font W.C        family, point size, bold or regular
//   focus W         the control that has the focus when W opens
//   tabchain W      the controls in Tab order
//   pixel W X Y     the colour (#rrggbb) at a client-area pixel, drawing included
//   snap W FILE     renders W, its menu bar and drawing included, to a PNG file -> ok
//   menu W CAPTION  runs W's right-click action of that caption, or else its
//                   menu bar's entry of that caption              -> ok | error KIND: MESSAGE
//   dialog FILE     the file the next file dialog answers (nothing: cancel) -> ok
//   clipboard       the clipboard's text, "\n" and "\t" for line ends and tabs
//   clipboard-set TEXT  puts TEXT on the clipboard, "\n" and "\t" read as line end and tab -> ok
//   wait MS         lets the program run MS milliseconds (at most 60000), for
//                   work in the background                        -> ok
//   until W.C TEXT  lets the program run until get W.C would answer TEXT (at
//                   most 60 s), for work in the background whose end shows
//                   there                                   -> ok | timeout: TEXT NOW
//
// Beside Form1 to Form10, the driver addresses by object name the windows
// they open, each with its controls:
//   ParameterSweepWindow  parameter, from, to, count, parameter2, from2, to2,
//                         count2, figure, model (the combo boxes, fields and number
//                         boxes), start, cancel, copy, exportCsv, useValue
//                         (buttons), status, table, plot, map
//   DesignOptimizerWindow parameters (a table: vary, name, from, to), goal,
//                         objective, model (combo boxes), limits (a table; its row N
//                         holds limitQuantityN, limitSenseN and the field
//                         limitValueN), addLimit,
//                         removeLimit, start, cancel, useDesign (buttons),
//                         respectRatings (the box 遵守额定值),
//                         budget, status, plot, designs (the best designs)
//   TraceFitWindow        openTrace, start, cancel, copyReport, useFit (buttons),
//                         traceName, traceInfo (what was read), status (labels),
//                         preview (the file's first lines), timeColumn,
//                         currentColumn (number boxes), timeUnit (按文件, s, ms, us),
//                         currentScale, velocity (fields), model (固定步长 or
//                         连续模型（自适应）), parameters (the
//                         checkable list), busy (the bar while a fit runs),
//                         report (the fit's report), plot, residual; the trace
//                         is read in the background, so `wait` before reading
//                         what it drew
//   StepErrorWindow       setting, verdict, status (labels), table (the figures:
//                         固定步长, 连续模型, 差异), recompute, copy (buttons);
//                         it measures in the background, so `wait` before
//                         reading what it shows
//   DesignCheckWindow     a field or a list per rating, named as the rating
//                         (armature-area, armature-material, switch-peak, ...),
//                         check (the button 校核), shot, summary (labels),
//                         quantities (the shot's quantities), checks (a line per
//                         stated rating: mark, rating, value, limit, margin)
//   LedgerWindow          one label per ledger line, named as the line, and
//                         NAMEJoules beside it; GradientNote
//   StepNotice            Warning (label), Dismiss (button)
//   GuideWindow           Text (the guide, 帮助 > 使用说明)
//   AboutWindow           Text (帮助 > 关于)
//   CurveAnalysisWindow   message (before the first shot), status (labels),
//                         pin, remove, savePng, saveSvg, saveCsv (buttons),
//                         references (the list of references), pages, AnalysisView,
//                         readout (the strip of values above the panels)
// The tool windows (the sweep, the optimiser, the fit, the analysis and the step error)
// are only hidden when closed: `exists` stays 1, `visible` goes 0.
// and the main window's menus: MenuBar (its menu bar) and ContextMenu (the
// right-click menu, while it is up).
//
// Any other window command creates the window hidden if it does not exist, as
// a handler's field access would. Anything the driver cannot do answers
// "unknown: " and the line.
class Driver {
public:
    Driver();

    // One command in, one line out (without the newline).
    std::string execute(std::string_view line);

private:
    // The answer, or nothing for a command the driver cannot carry out.
    std::optional<std::string> run(std::string_view verb, std::string_view rest);

    // A click or menu action through the guard: ok, or the error it reported.
    std::string outcomeOf(const std::function<void()>& action);

    // The commands, by what they address (in driver.cpp).
    struct Verbs;

    RecordingReporter reporter_;
    ui::ScriptedDialogs dialogs_;
    ui::WindowRegistry windows_;
};

} // namespace quarvel::driver
