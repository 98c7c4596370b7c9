#pragma once

#include "core/launcher_params.h"
#include "core/shot_curves.h"

#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace quarvel::ui {

// The design as a tool window sees it: the thirteen texts of the main
// window's fields, written back as one step of 编辑 › 撤销, and the shots the
// main window runs. The main window is the one that holds it; a tool window
// knows nothing else of it.
class DesignAccess {
public:
    // The thirteen texts as they stand, in the order of launcherParamTable,
    // each in its display unit (mm, mΩ, ...).
    virtual ParamTexts texts() const = 0;

    // Writes the texts into the fields as one step of 撤销 named `undoText`;
    // fields whose text is already the same are left alone, and a write that
    // changes nothing makes no step. The main window shows, so that the user
    // sees the values arrive, even if it had been closed.
    virtual void setTexts(const ParamTexts& texts, const QString& undoText) = 0;

    // The curves of the shot whose figures the results window shows, with
    // the texts it ran with; none before the first shot.
    virtual std::optional<ShotCurvesRecord> lastShot() const = 0;

    // Calls `shot` with the curves of each shot the main window runs from now
    // on, finished or failed, for as long as `receiver` lives.
    virtual void followShots(QObject& receiver, std::function<void(const ShotCurvesRecord&)> shot) = 0;

protected:
    ~DesignAccess() = default;
};

} // namespace quarvel::ui
