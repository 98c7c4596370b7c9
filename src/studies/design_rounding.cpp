/*
 * Rounds the optimiser's found designs to short texts. For each digit count from
 * kFewestRoundedDigits to 15, roundingsWithin gives each varied value's candidate texts inside its
 * box, and choices picks which combinations of them to try. The combined designs are evaluated
 * together through evaluateDesigns, and the best one that feasible accepts, compared by better,
 * replaces the exact design along with its shot's figures. roundFoundDesigns does this for each
 * design, keeps the first design of each set of equal texts, and sorts them best first.
 */
#include "studies/design_rounding.h"

#include "core/rounding.h"
#include "platform/number_text.h"

#include <algorithm>
#include <set>

namespace quarvel {

namespace {

// The texts a varied value may take at d digits: the nearest first, then the
// other side, each only within the box.
std::vector<std::string> roundingsWithin(double value, int digits, const VariedParam& box)
{
    // For 153.89461878 at 3 digits the nearest is 154, which lies above the value, so the other
    // side rounds down to 153. A value that rounds to itself rounds Up, which can give the same
    // text again; the duplicate check below keeps it only once.
    const std::string nearest = roundedText(value, digits);
    const double near = parseNumber(nearest);
    const std::string other = roundedText(value, digits, near > value ? RoundTowards::Down : RoundTowards::Up);
    std::vector<std::string> texts;
    for (const std::string& text : {nearest, other}) {
        const double v = parseNumber(text);
        // A text outside [from, to] is dropped, so a value near an end of its box keeps only the
        // inward side.
        if (v >= box.from && v <= box.to && std::find(texts.begin(), texts.end(), text) == texts.end())
            texts.push_back(text);
    }
    return texts;
}

// The combinations of the options to try: every one while they are few;
// otherwise the first option of each, and each parameter on its other.
std::vector<std::vector<std::size_t>> choices(const std::vector<std::vector<std::string>>& options)
{
    std::size_t combinations = 1;
    // The product is capped at kMaxRoundingCombinations + 1, so many parameters cannot overflow it
    // and any count above the cap reads as too many.
    for (const auto& texts : options)
        combinations = std::min(combinations * texts.size(), kMaxRoundingCombinations + 1);
    std::vector<std::vector<std::size_t>> picks;
    if (combinations <= kMaxRoundingCombinations) {
        // Counting in mixed radix, the first parameter's choice changing fastest.
        for (std::size_t n = 0; n < combinations; ++n) {
            std::vector<std::size_t> pick(options.size());
            std::size_t rest = n;
            for (std::size_t i = 0; i < options.size(); ++i) {
                pick[i] = rest % options[i].size();
                rest /= options[i].size();
            }
            picks.push_back(std::move(pick));
        }
        return picks;
    }
    // The fallback: all nearest texts, then one pick per parameter that has two texts. Five
    // parameters with two texts each (32 combinations) give 6 picks.
    picks.emplace_back(options.size(), 0);
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i].size() > 1) {
            std::vector<std::size_t> pick(options.size(), 0);
            pick[i] = 1;
            picks.push_back(std::move(pick));
        }
    }
    return picks;
}

// Whether a shot met every limit and gave the objective.
bool feasible(const OptimizerSettings& settings, const Evaluation& evaluation)
{
    // values[0] is the objective and values[i + 1] is limit i, in the order roundFoundDesign
    // builds its quantities.
    if (evaluation.error || evaluation.cancelled || evaluation.values.empty() || !evaluation.values[0])
        return false;
    for (std::size_t i = 0; i < settings.limits.size(); ++i) {
        const std::optional<double>& value = evaluation.values[i + 1];
        // A negative margin means the limit is broken; a missing value counts as broken too.
        if (!value || limitMargin(settings.limits[i], *value) < 0.0)
            return false;
    }
    return true;
}

bool better(Goal goal, double a, double b)
{
    // A tie is not better, so the earliest candidate in choices' order wins.
    return goal == Goal::Maximize ? a > b : a < b;
}

} // namespace

RoundedDesign roundFoundDesign(const OptimizerSettings& settings, const FoundDesign& exact,
                               const std::atomic<bool>* cancel)
{
    // The objective comes first and the limits after it, in the settings' order; feasible and the
    // copying below read the values by these places.
    std::vector<Quantity> quantities{settings.objective};
    for (const Limit& limit : settings.limits)
        quantities.push_back(limit.quantity);

    for (int digits = kFewestRoundedDigits; digits <= 15; ++digits) {
        std::vector<std::vector<std::string>> options;
        for (std::size_t i = 0; i < settings.varied.size(); ++i)
            options.push_back(roundingsWithin(exact.values[i], digits, settings.varied[i]));
        // A parameter with no text inside its box at this digit count sends the loop on to more
        // digits.
        if (std::any_of(options.begin(), options.end(), [](const auto& texts) { return texts.empty(); }))
            continue;

        std::vector<ParamTexts> designs;
        for (const std::vector<std::size_t>& pick : choices(options)) {
            ParamTexts texts = exact.texts;
            for (std::size_t i = 0; i < settings.varied.size(); ++i)
                texts[settings.varied[i].param] = options[i][pick[i]];
            designs.push_back(texts);
        }
        // Checked before each round's evaluation, so a cancel returns the exact design without
        // running more shots.
        if (cancel && *cancel)
            return {exact, true};
        const std::vector<Evaluation> evaluations =
            evaluateDesigns(designs, quantities, std::max(1u, settings.threads), cancel, kDischargePassLimit,
                            settings.model, settings.ratings);

        std::optional<std::size_t> chosen;
        for (std::size_t k = 0; k < designs.size(); ++k) {
            // One cancelled evaluation returns the exact design marked cancelled, even when other
            // candidates of this round were feasible.
            if (evaluations[k].cancelled)
                return {exact, true};
            if (feasible(settings, evaluations[k]) &&
                (!chosen || better(settings.goal, *evaluations[k].values[0], *evaluations[*chosen].values[0])))
                chosen = k;
        }
        if (!chosen)
            continue;
        // Starts from the exact design, so any field not overwritten below keeps the search's
        // value.
        FoundDesign rounded = exact;
        rounded.texts = designs[*chosen];
        for (std::size_t i = 0; i < settings.varied.size(); ++i)
            rounded.values[i] = parseNumber(rounded.texts[settings.varied[i].param]);
        rounded.objective = *evaluations[*chosen].values[0];
        for (std::size_t i = 0; i < settings.limits.size(); ++i)
            rounded.limitValues[i] = *evaluations[*chosen].values[i + 1];
        return {rounded, false};
    }
    // No digit count up to 15 gave a feasible design: the exact one comes back, not marked
    // cancelled.
    return {exact, false};
}

RoundedDesigns roundFoundDesigns(const OptimizerSettings& settings, const std::vector<FoundDesign>& designs,
                                 const std::atomic<bool>* cancel)
{
    RoundedDesigns rounded;
    // Keyed by the rounded texts; the first design to reach those texts is kept, and later ones
    // are dropped.
    std::set<ParamTexts> seen;
    for (const FoundDesign& design : designs) {
        // After a cancel each remaining call returns its design as found, so those come out
        // unrounded but still de-duplicated and sorted.
        RoundedDesign r = roundFoundDesign(settings, design, cancel);
        rounded.cancelled = rounded.cancelled || r.cancelled;
        if (seen.insert(r.design.texts).second)
            rounded.designs.push_back(std::move(r.design));
    }
    // A stable sort keeps designs with equal objectives in their input order.
    std::stable_sort(rounded.designs.begin(), rounded.designs.end(),
                     [&settings](const FoundDesign& a, const FoundDesign& b) {
                         return better(settings.goal, a.objective, b.objective);
                     });
    return rounded;
}

} // namespace quarvel
