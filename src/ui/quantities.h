#pragma once

// What the windows beside the specified ones call the parameters and the
// quantities of a shot, and what each means: their titles write the unit one
// way ("电容 (µF)"; see quantityTitle), and their descriptions are the
// one-line tooltips of lists and fields. The specified windows keep their own
// labels.

#include "core/launcher_params.h"
#include "studies/optimizer.h"

#include <QString>

#include <cstddef>

namespace quarvel::ui {

// A parameter as the added windows title it: "电容 (µF)".
QString paramTitle(const LauncherParamInfo& info);

// What a parameter is, in a line, with its unit: the tooltip of its field.
QString paramDescription(const LauncherParamInfo& info);

// A figure of the shot (its place in shotFigureTable) as the added windows
// title it: its label's, but for the energy and voltage left at the end, whose
// titles say "剩余" so that they are not taken for the energy stored before
// the shot ("剩余电容能量 (J)").
QString figureTitle(std::size_t figure);

// What a figure is, in a line.
QString figureDescription(std::size_t figure);

// A quantity the optimiser offers: a figure as figureTitle, the stored energy
// as "初始储能 ½CV₀² (J)", a ledger line as "能量平衡：电阻损耗 (J)", a
// quantity of the checks as "设计校核：作用积分 (A²·s)".
QString quantityCaption(const Quantity& quantity);

// What a quantity of the design checks (its place in checkQuantityTable) is, in a line.
QString checkQuantityDescription(std::size_t index);

// What a quantity is, in a line.
QString quantityDescription(const Quantity& quantity);

} // namespace quarvel::ui
