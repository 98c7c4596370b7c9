#pragma once

#include <QLineEdit>
#include <QString>

#include <functional>

namespace quarvel::ui {

// What a field too narrow for a number shows of it: the sign, as many leading
// digits as fit, "…", and the exponent, so that it reads as its value:
// "9.48416184769613E-10" → "9.484161…E-10", "-0.713935713975016" →
// "-0.7139…". At least the integer digits and the first significant digit
// stay; where even those do not fit, the number is shown in exponent form
// ("123456789012345" → "1.2345…E+14"). A text that fits, or that is not a
// number, is returned as it is. fits() tells whether a text fits the field.
QString shortenNumber(const QString& text, const std::function<bool(const QString&)>& fits);

// The program's single-line text field. Its text is what it holds, whatever
// it shows: the handlers read and write text() as usual. A number too wide
// for the field shows shortened (see shortenNumber) unless the user is at
// work in the field: given the focus by a click, the Tab key or the program
// (a field an error names), or typed into. Then, and while it keeps the
// focus, it shows the whole text for editing. The focus a window opens with
// does not count, nor does the focus coming back with the window, and a text
// the program writes ends the work. The whole text is the tooltip of a field
// too narrow for it, and what is copied.
//
// Undo and redo (Ctrl+Z, Ctrl+Shift+Z) are the field's own while it has
// typing to undo or redo; otherwise the keys go on to the window, whose
// 撤销 takes back what a tool wrote into its fields.
class NumberField : public QLineEdit {
    Q_OBJECT

public:
    explicit NumberField(const QString& text, QWidget* parent = nullptr);

    // Whether the text is wider than the field can show at once.
    bool tooWide() const;

    // The text as the field draws it now.
    QString shownText() const;

    // What the field holds, in a line: its tooltip, below the whole text
    // when the text is too wide to show.
    void setMeaning(const QString& meaning);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    // Where QLineEdit lays out its line of text, in the field's coordinates.
    QRect lineRect() const;
    bool fits(const QString& text) const;
    void updateToolTip();
    void setEditing(bool editing);

    QString meaning_;
    bool editing_ = false;   // the user is at work in the field
    bool userEdited_ = false; // the text is changing by the user's hand
};

} // namespace quarvel::ui
