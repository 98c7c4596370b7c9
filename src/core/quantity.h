#pragma once

// The named quantities of a shot that studies ask for: its eighteen figures,
// the energy stored before it, and the lines of its energy ledger; goals and
// limits on them.

#include "core/checks/design_checks.h"
#include "core/energy_ledger.h"
#include "core/launcher_params.h"
#include "core/shot_result.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

// A quantity of a shot: one of the eighteen figures (in its display unit, by
// its name in shotFigureTable), the energy stored in the bank before the
// shot, or a line of the energy ledger (in J).
struct Quantity {
    enum class Source { Figure, StoredEnergy, Ledger, Check };
    Source source = Source::Figure;
    std::size_t index = 0; // in shotFigureTable, ledgerLines or checkQuantityTable

    friend bool operator==(const Quantity&, const Quantity&) = default;
};

// The quantity's name: "exitVelocity", "stored-energy", or a ledger line's
// name ("drawnEnergy"; "ledger.resistanceLoss" for a ledger line whose name a
// figure has too).
std::string quantityName(const Quantity& quantity);

// The quantity of a name, as quantityName gives it; a ledger line's name may
// always carry the "ledger." prefix.
std::optional<Quantity> findQuantity(std::string_view name);

// Every quantity's name, figures first, then stored-energy, then the ledger.
std::vector<std::string> quantityNames();

// The stored energy ½·C·V_0² of a launcher, J.
double storedEnergy(const LauncherParams& params);

enum class Goal { Maximize, Minimize };

// quantity <= value, or quantity >= value.
struct Limit {
    enum class Sense { AtMost, AtLeast };
    Quantity quantity;
    Sense sense = Sense::AtMost;
    double value = 0.0;
};

// How far a value is inside the limit: value − q for q <= value, q − value for
// q >= value; negative when the limit is not met.
double limitMargin(const Limit& limit, double quantityValue);

// "peakCurrent<=30000"
std::string limitText(const Limit& limit);

// The value of a quantity of a shot that ran to its end: its figure, its
// stored energy, its ledger line (the ledger must be given for a ledger
// line) or one of its design checks' quantities (checks must be given; none
// for a heating whose area or material is not stated).
std::optional<double> quantityValue(const Quantity& quantity, const LauncherParams& params,
                                    const ShotResult& result, const std::optional<EnergyLedger>& ledger,
                                    const std::optional<CheckQuantities>& checks = std::nullopt);

} // namespace quarvel
