#pragma once

#include "core/continuous/continuous.h"

#include <QString>

class QComboBox;
class QWidget;

namespace quarvel::ui {

// The 模型 choice of the study windows: 固定步长 (the stepping of the solve
// button, with the design's time step) or 连续模型（自适应） (the continuous
// equations, to the default tolerance), the ModelKind as each entry's data.
QComboBox* modelBox(QWidget* parent, ModelKind chosen);

// The model the box names.
ModelChoice chosenModel(const QComboBox& box);

// A model in the user's words: "固定步长", "连续模型（自适应）".
QString modelName(ModelKind kind);

// The line a window's results end with: "模型：连续模型（自适应）".
QString modelStatus(const ModelChoice& model);

} // namespace quarvel::ui
