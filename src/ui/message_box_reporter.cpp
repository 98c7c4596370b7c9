/*
 * Shows each reported run-time error in a modal critical box over the active window: the error's
 * kind in the main text, its detail as the informative text, and an OK button relabelled 确定.
 */
#include "ui/message_box_reporter.h"

#include "platform/runtime_error.h"
#include "ui/text.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace quarvel::ui {

void MessageBoxReporter::report(const RuntimeError& error)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Quarvel"),
                    QStringLiteral("运行时错误：") + toQString(errorKindText(error.kind())),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setInformativeText(QString::fromStdString(error.detail()));
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.exec();
}

} // namespace quarvel::ui
