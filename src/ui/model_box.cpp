/*
 * Builds the 模型 combo box and reads it back. Each entry carries its ModelKind as int data, so
 * chosenModel maps the current entry's data back to a kind and pairs it with kDefaultTolerance.
 */
#include "ui/model_box.h"

#include <QComboBox>

namespace quarvel::ui {

QComboBox* modelBox(QWidget* parent, ModelKind chosen)
{
    auto* box = new QComboBox(parent);
    box->addItem(modelName(ModelKind::Scheme), int(ModelKind::Scheme));
    box->setItemData(0, QStringLiteral("按设计的时间步长逐步计算，与“求解”按钮和结果窗口相同；步长越大，误差越大"),
                     Qt::ToolTipRole);
    box->addItem(modelName(ModelKind::Continuous), int(ModelKind::Continuous));
    box->setItemData(1, QStringLiteral("时间步长趋于 0 的极限，按容差自适应求解，不用设计的时间步长；大量计算时快得多"),
                     Qt::ToolTipRole);
    // findData gives -1 for a kind not among the two entries, which leaves no entry chosen.
    box->setCurrentIndex(box->findData(int(chosen)));
    return box;
}

ModelChoice chosenModel(const QComboBox& box)
{
    ModelChoice model;
    // Any data other than Continuous's value, including that of no entry chosen, falls back to
    // Scheme.
    model.kind = box.currentData().toInt() == int(ModelKind::Continuous) ? ModelKind::Continuous : ModelKind::Scheme;
    model.tolerance = kDefaultTolerance;
    return model;
}

QString modelName(ModelKind kind)
{
    return kind == ModelKind::Continuous ? QStringLiteral("连续模型（自适应）") : QStringLiteral("固定步长");
}

QString modelStatus(const ModelChoice& model)
{
    return QStringLiteral("模型：") + modelName(model.kind);
}

} // namespace quarvel::ui
