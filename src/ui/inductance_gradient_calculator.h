#pragma once

#include "ui/program_window.h"

#include <string_view>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quarvel::ui {

// The inductance gradient calculator: the gradient of a pair of round rails,
// plain or augmented, summed in a running total that goes to the main window.
class InductanceGradientCalculator : public ProgramWindow {
    Q_OBJECT

public:
    static constexpr std::string_view windowName = "Form9";

    explicit InductanceGradientCalculator(WindowRegistry& windows);

    QLabel* Image1;
    QLabel* Label1;
    QLineEdit* Text1;
    QLabel* Label2;
    QLineEdit* Text2;
    QLabel* Label3;
    QLineEdit* Text3;
    QPushButton* Command1;
    QPushButton* Command2;
    QPushButton* Command3;
    QPushButton* Command4;
    QPushButton* Command5;
    QLabel* Label4;
    QLineEdit* Text4;

protected:
    // Escape closes a calculator.
    bool closesOnEscape() const override { return true; }

private:
    void command1Clicked(); // 加速轨道: plain rails
    void command2Clicked(); // 增强轨道: augmented rails
    void command3Clicked(); // 添加: add to the total
    void command4Clicked(); // 清除: total back to 0
    void command5Clicked(); // 确认: the total into the main window

    void computeGradient(double factor);
};

} // namespace quarvel::ui
