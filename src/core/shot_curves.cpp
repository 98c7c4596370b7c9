/*
 * Turns recorded shot curves into CSV text, and builds the legend label naming each parameter
 * whose text differs from a reference.
 */
#include "core/shot_curves.h"

#include "platform/csv_text.h"
#include "platform/number_text.h"

#include <string_view>

namespace quarvel {

namespace {

// One sample in the CSV's units: t in ms, I in kA, x in mm, the rest in SI.
std::string csvRow(const CurveSample& s)
{
    // Seconds become ms, amperes kA and metres mm; for example t = 0.0012 s is written 1.2 and I =
    // 35000 A is written 35.
    return formatShortest(s.t * 1e3) + "," + formatShortest(s.I / 1e3) + "," + formatShortest(s.Vc) + "," +
           formatShortest(s.v) + "," + formatShortest(s.x * 1e3) + "," + formatShortest(s.F);
}

} // namespace

std::string curvesCsv(const std::vector<LabelledCurves>& sets)
{
    // The shot column appears only with two or more sets; one set, or none, gives a header without
    // it.
    const bool labelled = sets.size() > 1;
    std::string out = labelled ? "shot," : "";
    out += "t (ms),I (kA),V_C (V),v (m/s),x (mm),F (N)\n";
    for (const LabelledCurves& set : sets) {
        const std::string label = labelled ? csvField(set.label) + "," : "";
        for (const CurveSample& sample : set.curves.samples)
            out += label + csvRow(sample) + "\n";
    }
    return out;
}

std::string differenceLabel(const ParamTexts& reference, const ParamTexts& shot)
{
    std::string label;
    for (std::size_t i = 0; i < launcherParamTable.size(); ++i) {
        // Texts are compared exactly, so "400" and " 400" differ even though the label shows the
        // trimmed text.
        if (reference[i] == shot[i])
            continue;
        const NameAndUnit name = splitUnit(launcherParamTable[i].label);
        if (!label.empty())
            label += "，";
        label += name.base;
        label += ' ';
        label += trimBlanks(shot[i]);
        if (name.unit) {
            label += ' ';
            label += unitSymbol(*name.unit);
        }
    }
    return label.empty() ? "与对照相同" : label;
}

} // namespace quarvel
