#pragma once

// The error of a shot's time step, measured: the shot's figures in the
// stepped discharge beside those of the continuous model, figure by figure.

#include "core/continuous/continuous.h"
#include "core/launcher_params.h"
#include "core/shot_result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quarvel {

// One figure in both models, in the figure's display units.
struct FigureComparison {
    std::optional<double> scheme;     // unset where the figure is (see ShotResult)
    std::optional<double> continuous; // likewise
    // (scheme − continuous)/|continuous|; unset where either is unset or the
    // continuous value is 0.
    std::optional<double> deviation;
};

// A shot in both models.
struct StepErrorReport {
    ShotResult scheme;
    ShotResult continuous;
    std::array<FigureComparison, 18> figures; // in the order of shotFigureTable
};

// Runs the shot of params in both models (the scheme with the step of params,
// the continuous model to `tolerance`) and compares their figures. Throws the
// scheme's RuntimeError if it fails, else the continuous model's.
StepErrorReport measureStepError(const LauncherParams& params, const BankTexts& bank,
                                 double tolerance = kDefaultTolerance, RunObserver* observer = nullptr);

// The figures whose deviation decides whether a step is too coarse, and by how much.
inline constexpr std::array<std::size_t, 3> kStepJudgedFigures{3, 2, 5}; // exitVelocity, peakCurrent, conversionEfficiency
inline constexpr double kStepDeviationLimit = 0.01;

// For a report whose judged figures deviate by more than 1 %: one line for the
// user (Chinese) naming the figure that deviates most, its deviation, and a
// step that would bring it within the limit. Nothing otherwise.
std::optional<std::string> measuredStepWarning(const StepErrorReport& report, const LauncherParams& params);

// The continuous model's steps that a step warning may spend: a hundred
// times the default shot's.
inline constexpr std::uint64_t kStepWarningSteps = 10'000;

// The coarse-step warning of a shot: measured against the continuous model
// where that solves the shot within kStepWarningSteps, by the rule of
// time_step.h where it does not. scheme is the shot's figures when it has
// run; without them the shot is run here. Nothing for a fine enough step, a
// step not above 0 (which the shot refuses) or a shot that fails.
std::optional<std::string> stepWarning(const LauncherParams& params, const BankTexts& bank,
                                       const std::optional<ShotResult>& scheme = std::nullopt);

} // namespace quarvel
