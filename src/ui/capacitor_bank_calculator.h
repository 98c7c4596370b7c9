#pragma once

#include "ui/program_window.h"

#include <string_view>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quarvel::ui {

// The capacitor bank calculator: the totals of a bank of identical cells,
// three of which it copies into the main window.
class CapacitorBankCalculator : public ProgramWindow {
    Q_OBJECT

public:
    static constexpr std::string_view windowName = "Form8";

    explicit CapacitorBankCalculator(WindowRegistry& windows);

    QLabel* Label1;
    QLineEdit* Text1;
    QLabel* Label2;
    QLineEdit* Text2;
    QLabel* Label3;
    QLineEdit* Text3;
    QLabel* Label4;
    QLineEdit* Text4;
    QLabel* Label5;
    QLineEdit* Text5;
    QPushButton* Command1;
    QPushButton* Command2;
    QLabel* Label6;
    QLineEdit* Text6;
    QLabel* Label7;
    QLineEdit* Text7;
    QLabel* Label8;
    QLineEdit* Text8;
    QLabel* Label9;
    QLineEdit* Text9;

protected:
    // Escape closes a calculator.
    bool closesOnEscape() const override { return true; }

private:
    // "计算": the four totals, each written before the next is computed.
    void command1Clicked();
    // "确认": capacitance, voltage and internal resistance into the main window.
    void command2Clicked();
};

} // namespace quarvel::ui
