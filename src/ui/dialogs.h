#pragma once

#include <QString>

class QWidget;

namespace quarvel::ui {

// What the windows ask of the desktop beyond themselves: a file to open or to
// save, and the clipboard. The program uses the standard file dialogs and the
// system clipboard; tests and tools put in their own answers.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The file the user picks, or empty text when the user cancels. filter is
    // as the file dialog takes it: "Quarvel 设计 (*.quarvel)".
    virtual QString openFile(QWidget* parent, const QString& title, const QString& filter) = 0;
    // suffix is added to a name the user gives without one.
    virtual QString saveFile(QWidget* parent, const QString& title, const QString& filter, const QString& suffix) = 0;

    virtual QString clipboardText() = 0;
    virtual void setClipboardText(const QString& text) = 0;
};

// The standard file dialogs and the system clipboard.
class SystemDialogs : public Dialogs {
public:
    QString openFile(QWidget* parent, const QString& title, const QString& filter) override;
    QString saveFile(QWidget* parent, const QString& title, const QString& filter, const QString& suffix) override;
    QString clipboardText() override;
    void setClipboardText(const QString& text) override;
};

// Answers given beforehand: the next file name for each dialog (empty text
// cancels it), and a clipboard of its own.
class ScriptedDialogs : public Dialogs {
public:
    QString openFile(QWidget*, const QString&, const QString&) override { return takeAnswer(); }
    QString saveFile(QWidget*, const QString&, const QString&, const QString&) override { return takeAnswer(); }
    QString clipboardText() override { return clipboard; }
    void setClipboardText(const QString& text) override { clipboard = text; }

    QString nextFile;
    QString clipboard;

private:
    QString takeAnswer()
    {
        QString answer = nextFile;
        nextFile.clear();
        return answer;
    }
};

} // namespace quarvel::ui
