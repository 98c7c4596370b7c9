#pragma once

#include "core/checks/design_checks.h"
#include "core/discharge.h"
#include "core/launcher_params.h"
#include "core/shot_curves.h"

#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace quarvel::ui {

// What the main window computed of a shot that ran to its end, beside its
// curves: the parameters as it read them and the discharge's outcome.
struct ShotOutcome {
    LauncherParams params;
    DischargeOutcome outcome;
};

// The design as a tool window sees it: the thirteen texts of the main
// window's fields, written back as one step of 编辑 › 撤销, the ratings the
// builder states for its parts, and the shots the main window runs. The main window is the one that holds it; a tool window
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

    // The outcome of the shot lastShot gives; none before the first shot or
    // when that shot failed.
    virtual std::optional<ShotOutcome> lastOutcome() const = 0;

    // Calls `shot` with the curves of each shot the main window runs from now
    // on, finished or failed, for as long as `receiver` lives.
    virtual void followShots(QObject& receiver, std::function<void(const ShotCurvesRecord&)> shot) = 0;

    // The ratings the builder states for the design's parts (设计校核): kept
    // with the design for the main window's life; at first none is stated.
    virtual DesignRatings ratings() const = 0;
    // Sets them; where they differ from the ratings before, each follower of
    // the ratings hears of it.
    virtual void setRatings(const DesignRatings& ratings) = 0;
    // Calls `changed` whenever the ratings change, for as long as `receiver` lives.
    virtual void followRatings(QObject& receiver, std::function<void()> changed) = 0;

protected:
    ~DesignAccess() = default;
};

} // namespace quarvel::ui
