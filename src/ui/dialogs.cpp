/*
 * Carries the Dialogs calls to Qt's standard file dialogs and to the application clipboard.
 */
#include "ui/dialogs.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>

namespace quarvel::ui {

QString SystemDialogs::openFile(QWidget* parent, const QString& title, const QString& filter)
{
    // Qt's static dialog gives empty text when the user cancels, which matches what Dialogs
    // promises.
    return QFileDialog::getOpenFileName(parent, title, QString(), filter);
}

QString SystemDialogs::saveFile(QWidget* parent, const QString& title, const QString& filter, const QString& suffix)
{
    // A dialog object is used instead of the static call so that setDefaultSuffix can add the
    // suffix. Cancelling, or accepting with no file, gives empty text.
    QFileDialog dialog(parent, title, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

QString SystemDialogs::clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

void SystemDialogs::setClipboardText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

} // namespace quarvel::ui
