#pragma once

#include "platform/checked.h"
#include "ui/program_window.h"

#include <string_view>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quarvel::ui {

// The rail resistance calculator: the resistance the rails add over their
// length, which sets the main window's maximum resistance from its initial
// resistance, or the other way about.
class RailResistanceCalculator : public ProgramWindow {
    Q_OBJECT

public:
    static constexpr std::string_view windowName = "Form10";

    explicit RailResistanceCalculator(WindowRegistry& windows);

    QLabel* Label1;
    QLineEdit* Text1;
    QLabel* Label2;
    QLineEdit* Text2;
    QLabel* Label3;
    QPushButton* Command2;
    QLineEdit* Text3;
    QPushButton* Command1;
    QPushButton* Command3;
    QPushButton* Command4;

protected:
    // Escape closes a calculator.
    bool closesOnEscape() const override { return true; }

private:
    void command1Clicked(); // 铜: the resistivity of copper
    void command2Clicked(); // 铝: the resistivity of aluminium
    void command3Clicked(); // 求最大值: maximum resistance from the initial one
    void command4Clicked(); // 求最小值: initial resistance from the maximum one

    // The resistance of the rails, mΩ, reading the main window's rail length
    // and this window's fields as the formula meets them.
    Real railResistance();
};

} // namespace quarvel::ui
