/*
 * Converts between a shot quantity (a source and an index into that source's table) and its text
 * name, and reads a quantity's value from a finished shot. quantityName and findQuantity are
 * inverses: the "ledger." prefix that quantityName adds to a ledger line whose name a figure also
 * has is what lets findQuantity reach that line. quantityNames builds its list through
 * quantityName, so each listed name resolves back to its own quantity. Limits are judged and shown
 * with limitMargin and limitText.
 */
#include "core/quantity.h"

#include "platform/number_text.h"

#include <algorithm>

namespace quarvel {

namespace {

constexpr std::string_view kStoredEnergyName = "stored-energy";
constexpr std::string_view kLedgerPrefix = "ledger.";

bool isFigureName(std::string_view name)
{
    return std::any_of(shotFigureTable.begin(), shotFigureTable.end(),
                       [name](const ShotFigureInfo& figure) { return figure.name == name; });
}

} // namespace

std::string quantityName(const Quantity& quantity)
{
    switch (quantity.source) {
    case Quantity::Source::Figure: return std::string(shotFigureTable[quantity.index].name);
    case Quantity::Source::StoredEnergy: return std::string(kStoredEnergyName);
    case Quantity::Source::Ledger: {
        const std::string_view name = ledgerLines[quantity.index].name;
        // Without the prefix, a ledger line sharing a figure's name would get a name that
        // findQuantity resolves to the figure instead.
        return isFigureName(name) ? std::string(kLedgerPrefix) + std::string(name) : std::string(name);
    }
    case Quantity::Source::Check: return std::string(checkQuantityTable[quantity.index].name);
    }
    return {};
}

std::optional<Quantity> findQuantity(std::string_view name)
{
    if (name == kStoredEnergyName)
        return Quantity{Quantity::Source::StoredEnergy, 0};
    for (std::size_t i = 0; i < shotFigureTable.size(); ++i) {
        if (shotFigureTable[i].name == name)
            return Quantity{Quantity::Source::Figure, i};
    }
    for (std::size_t i = 0; i < checkQuantityTable.size(); ++i) {
        if (checkQuantityTable[i].name == name)
            return Quantity{Quantity::Source::Check, i};
    }
    // The search order is stored-energy, then figures, then checks, then ledger lines. A bare name
    // found among figures or checks wins, so a clashing ledger line is reachable only as
    // "ledger.<name>".
    const bool prefixed = name.starts_with(kLedgerPrefix);
    const std::string_view line = prefixed ? name.substr(kLedgerPrefix.size()) : name;
    for (std::size_t i = 0; i < ledgerLines.size(); ++i) {
        if (ledgerLines[i].name == line)
            return Quantity{Quantity::Source::Ledger, i};
    }
    return std::nullopt;
}

std::vector<std::string> quantityNames()
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < shotFigureTable.size(); ++i)
        names.push_back(quantityName({Quantity::Source::Figure, i}));
    // The ledger lines follow stored-energy, and the check quantities come last.
    names.push_back(quantityName({Quantity::Source::StoredEnergy, 0}));
    for (std::size_t i = 0; i < ledgerLines.size(); ++i)
        names.push_back(quantityName({Quantity::Source::Ledger, i}));
    for (std::size_t i = 0; i < checkQuantityTable.size(); ++i)
        names.push_back(quantityName({Quantity::Source::Check, i}));
    return names;
}

// Stored energy, J: ½·C·V_0².
double storedEnergy(const LauncherParams& params)
{
    const double C = params.capacitance;
    const double V0 = params.chargeVoltage;
    // C = 0.01 F and V_0 = 1000 V give 0.5 × 0.01 × 1 000 000 = 5000 J.
    return (0.5 * C) * (V0 * V0);
}

double limitMargin(const Limit& limit, double quantityValue)
{
    // For AtMost 30000 with q = 28000 the margin is 2000. For AtLeast 100 with q = 90 it is −10.
    return limit.sense == Limit::Sense::AtMost ? limit.value - quantityValue : quantityValue - limit.value;
}

std::string limitText(const Limit& limit)
{
    return quantityName(limit.quantity) + (limit.sense == Limit::Sense::AtMost ? "<=" : ">=") +
           formatShortest(limit.value);
}

std::optional<double> quantityValue(const Quantity& quantity, const LauncherParams& params,
                                    const ShotResult& result, const std::optional<EnergyLedger>& ledger,
                                    const std::optional<CheckQuantities>& checks)
{
    switch (quantity.source) {
    case Quantity::Source::Figure: return result.figure(quantity.index);
    case Quantity::Source::StoredEnergy: return storedEnergy(params);
    // A ledger-line quantity requires the ledger to be present. For a check quantity,
    // checks.value() throws std::bad_optional_access when checks is empty.
    case Quantity::Source::Ledger: return (*ledger).*ledgerLines[quantity.index].value;
    case Quantity::Source::Check: return checkQuantity(checks.value(), quantity.index);
    }
    return std::nullopt;
}

} // namespace quarvel
