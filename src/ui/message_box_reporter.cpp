#include "ui/message_box_reporter.h"

#include "platform/runtime_error.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace quarvel::ui {

void MessageBoxReporter::report(const RuntimeError& error)
{
    const std::string_view kind = errorKindText(error.kind());
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Quarvel"),
                    QStringLiteral("运行时错误：") + QString::fromUtf8(kind.data(), qsizetype(kind.size())),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setInformativeText(QString::fromStdString(error.detail()));
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.exec();
}

} // namespace quarvel::ui
