#pragma once

// What a quarvel-cli command line says, read without running anything or
// touching a file.

#include "core/checks/design_checks.h"
#include "core/continuous/continuous.h"
#include "core/launcher_params.h"
#include "studies/optimizer.h"
#include "studies/trace_file.h"
#include "studies/trace_fit.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarvel::cli {

enum class Command { None, Shot, Curves, Sweep, Plot, Optimize, Fit };

// One way a parameter text was given, in the order given: a text for one
// parameter ("--rail-length 500"), a design file for those it names (and the
// ratings it states), or a text for one of the builder's ratings
// ("--switch-peak 40000").
struct ParamSetting {
    enum class Kind { Text, Design, Rating };
    Kind kind = Kind::Text;
    std::size_t param = 0; // a Text's parameter, by its place in launcherParamTable; a Rating's in ratingTable
    std::string value;     // the text, or the design file's path
};

// A parameter a sweep varies: count points from `from` to `to`, both
// included, in the parameter's display unit.
struct Variation {
    std::size_t param = 0;
    double from = 0.0;
    double to = 0.0;
    std::size_t count = 1;
};

struct CommandLine {
    Command command = Command::None;
    bool help = false;
    bool version = false;              // --version, alone
    std::vector<ParamSetting> settings;
    bool ledger = false;               // shot --ledger
    bool stepError = false;            // shot --step-error
    bool checks = false;               // shot --checks, sweep --checks
    bool strict = false;               // shot --strict: a failed check exits kExitCheckFailed
    bool respectRatings = false;       // optimize --respect-ratings: the stated ratings are limits
    ModelChoice model;                 // --model scheme|continuous, --tolerance T
    bool toleranceGiven = false;       // --tolerance was given
    std::string png;                   // curves --png FILE, plot --png FILE
    std::string svg;                   // plot --svg FILE
    unsigned width = 0;                // plot --width PX; 0 for the default
    unsigned height = 0;               // plot --height PX; 0 for the default
    std::string plot;                  // curves --plot KIND
    std::vector<Variation> variations; // sweep --vary NAME=FROM:TO:COUNT
    unsigned threads = 0;              // sweep --threads N; 0 for every core
    std::size_t shardPart = 0;         // sweep --shard K/N: K, or 0 for the whole sweep
    std::size_t shardParts = 0;        // N
    std::vector<VariedParam> ranges;   // optimize --vary NAME=FROM:TO
    std::optional<Goal> goal;          // optimize --maximize or --minimize QUANTITY
    Quantity objective;
    std::vector<Limit> limits;         // optimize --limit QUANTITY<=VALUE or QUANTITY>=VALUE
    std::size_t budget = 0;            // optimize --budget N; 0 for the default
    std::uint64_t seed = 1;            // optimize --seed S
    std::string trace;                 // fit --trace FILE
    std::size_t timeColumn = 0;        // fit --time-column N, from 1; 0 for the default
    std::size_t currentColumn = 0;     // fit --current-column N; 0 for the default
    std::string timeUnit;              // fit --time-unit s|ms|us; empty for the unit the file names
    std::optional<double> currentScale; // fit --current-scale K
    std::optional<double> velocity;    // fit --velocity M_PER_S
    std::vector<std::size_t> fitted;   // fit --fit NAME[,NAME...], places in launcherParamTable
    FitBaseline baseline = FitBaseline::Constant; // fit --baseline constant|linear|none
    std::optional<double> droopMs;     // fit --rogowski-droop-ms TAU
    std::optional<double> fitRange;    // fit --fit-range FACTOR
    bool quiet = false;                // fit, optimize --quiet: no progress on standard error
};

// A command line that cannot be run as written.
struct UsageError {
    std::string problem;
};

// A sweep of more points than this is refused.
inline constexpr std::size_t kMaxSweepPoints = 1'000'000;

// `optimize --budget` at most: about an hour of ordinary shots on a few
// cores, and a search keeps every shot it ran (about a kilobyte each).
inline constexpr std::size_t kMaxOptimizerBudget = 100'000;

// `fit --fit` names at most this many parameters (with the time offset, the
// unknowns stay few enough for a small dense normal matrix).
inline constexpr std::size_t kMaxFittedParams = 7;

// `fit --rogowski-droop-ms` at most, ms: an integrator that droops slower is
// as good as none.
inline constexpr double kMaxDroopMs = 1e6;

// The sizes `plot --width` and `--height` accept, in pixels, and the default.
inline constexpr unsigned kMinPicturePixels = 100;
inline constexpr unsigned kMaxPicturePixels = 10'000;
inline constexpr unsigned kDefaultPictureWidth = 1000;
inline constexpr unsigned kDefaultPictureHeight = 900;

// `plot` compares at most this many designs at once.
inline constexpr std::size_t kMaxComparedDesigns = 8;

// The pictures `--plot` names.
inline constexpr const char* kPlotNames[] = {"combined", "separate-current", "separate-voltage", "separate-velocity",
                                             "separate-displacement"};

// Reads the arguments after the program's name. Throws UsageError.
CommandLine parseCommandLine(const std::vector<std::string>& args);

} // namespace quarvel::cli
