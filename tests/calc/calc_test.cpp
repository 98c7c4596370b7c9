#include "calc/capacitor_bank.h"
#include "calc/inductance_gradient.h"
#include "calc/rail_resistance.h"
#include "platform/number_text.h"
#include "platform/runtime_error.h"

#include "support/runtime_errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarvel::calc {
namespace {

// An input that records when the formula reads it.
struct Inputs {
    std::vector<std::string> read;

    Input operator()(std::string name, double value)
    {
        return [this, name, value] {
            read.push_back(name);
            return Real(value);
        };
    }
};

std::string text(Real value)
{
    return formatNumber(value.value());
}

// The kind of error a step raises (a failure, and RunLimit, when none).
ErrorKind kindOf(const std::function<void()>& step)
{
    const auto error = quarvel::support::runtimeErrorOf(step);
    return error ? error->kind() : ErrorKind::RunLimit;
}

TEST(CapacitorBank, WorkedValues)
{
    const struct {
        double series, parallel;
        const char *esr, *capacitance, *voltage, *energy;
    } cases[] = {
        {1, 100, "1", "20000", "310", "961"},                                  // the default texts
        {2, 50, "4", "5000", "620", "961"},                                    // the energy goes with the cell count
        {3, 7, "42.8571428571429", "466.666666666667", "930", "201.81"},
        {-1, 100, "-1", "-20000", "-310", "-961"},                             // nothing is refused
    };
    for (const auto& c : cases) {
        Inputs in;
        const Input voltage = in("U", 310), capacitance = in("C", 200), esr = in("R", 100);
        const Input series = in("n", c.series), parallel = in("m", c.parallel);
        EXPECT_EQ(text(bankEsr(esr, parallel, series)), c.esr);
        EXPECT_EQ(text(bankCapacitance(capacitance, parallel, series)), c.capacitance);
        EXPECT_EQ(text(bankVoltage(voltage, series)), c.voltage);
        EXPECT_EQ(text(bankEnergy(capacitance, voltage, series, parallel)), c.energy);
        // Each input read where its formula meets it, left to right.
        EXPECT_EQ(in.read, (std::vector<std::string>{"R", "m", "n", "C", "m", "n", "U", "n", "C", "U", "n", "m"}));
    }
}

TEST(CapacitorBank, FaultsStopWhereTheyHappen)
{
    Inputs in;
    // No strings in parallel: the first division fails before the series count is read.
    EXPECT_EQ(kindOf([&] { bankEsr(in("R", 100), in("m", 0), in("n", 1)); }), ErrorKind::DivisionByZero);
    EXPECT_EQ(in.read, (std::vector<std::string>{"R", "m"}));
    // No cells in series: the resistance is 0, the capacitance divides by 0.
    EXPECT_EQ(text(bankEsr(in("R", 100), in("m", 100), in("n", 0))), "0");
    EXPECT_EQ(kindOf([&] { bankCapacitance(in("C", 200), in("m", 100), in("n", 0)); }), ErrorKind::DivisionByZero);
    EXPECT_EQ(kindOf([&] { bankCapacitance(in("C", 0), in("m", 100), in("n", 0)); }), ErrorKind::Overflow); // 0 ÷ 0
    EXPECT_EQ(kindOf([&] { bankEnergy(in("C", 1e300), in("U", 1e300), in("n", 1), in("m", 1)); }),
              ErrorKind::Overflow);
}

TEST(InductanceGradient, WorkedValues)
{
    Inputs in;
    const struct {
        double radius, gap;
        const char *plain, *augmented;
    } cases[] = {
        {2.5, 5, "0.439444915467244", "0.878889830934488"}, // 0.4 × ln 3, the default text
        {5, 10, "0.439444915467244", "0.878889830934488"},  // only l ÷ R counts
        {2, 3, "0.366516292749662", "0.733032585499324"},
        {-10, 5, "-0.277258872223978", "-0.554517744447956"}, // ln 0.5
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(pairGradient(in("l", c.gap), in("R", c.radius), kPlainRailsFactor)), c.plain);
        EXPECT_EQ(text(pairGradient(in("l", c.gap), in("R", c.radius), kAugmentedRailsFactor)), c.augmented);
    }
    EXPECT_EQ(in.read.front(), "l"); // the gap is read first

    // Adding the shown gradient twice to a total of 0.
    const double once = addGradient(in("pair", 0.439444915467244), in("total", 0)).value();
    EXPECT_EQ(text(addGradient(in("pair", 0.439444915467244), in("total", once))), "0.878889830934488");
}

TEST(InductanceGradient, Faults)
{
    Inputs in;
    EXPECT_EQ(kindOf([&] { pairGradient(in("l", 5), in("R", 0), kPlainRailsFactor); }), ErrorKind::DivisionByZero);
    EXPECT_EQ(kindOf([&] { pairGradient(in("l", 0), in("R", 0), kPlainRailsFactor); }), ErrorKind::Overflow);
    EXPECT_EQ(kindOf([&] { pairGradient(in("l", -2.5), in("R", 2.5), kPlainRailsFactor); }),
              ErrorKind::InvalidArgument); // ln 0
    EXPECT_EQ(kindOf([&] { pairGradient(in("l", -5), in("R", 2.5), kPlainRailsFactor); }),
              ErrorKind::InvalidArgument); // ln −1
    EXPECT_EQ(kindOf([&] { addGradient(in("pair", 1e308), in("total", 1e308)); }), ErrorKind::Overflow);
}

TEST(RailResistance, WorkedValues)
{
    Inputs in;
    const auto rails = [&](double resistivity, double sets) {
        return railResistance(in("L", 300), in("A", 21), in("rho", resistivity), in("n", sets)).value();
    };
    EXPECT_EQ(formatNumber(rails(kCopperResistivity, 1)), "0.48");
    EXPECT_EQ(in.read, (std::vector<std::string>{"L", "A", "rho", "n"}));
    EXPECT_EQ(text(maxResistanceFrom(in("rails", rails(1.68, 1)), in("R0", 1.2))), "1.68");
    EXPECT_EQ(text(initialResistanceFrom(in("Rmax", 1.5), in("rails", rails(1.68, 1)))), "1.02");

    EXPECT_EQ(formatNumber(rails(kAluminiumResistivity, 1)), "0.805714285714286");
    EXPECT_EQ(text(maxResistanceFrom(in("rails", rails(2.82, 1)), in("R0", 1.2))), "2.00571428571429");

    EXPECT_EQ(formatNumber(rails(1.68, 2)), "0.96");
    EXPECT_EQ(text(maxResistanceFrom(in("rails", rails(1.68, 2)), in("R0", 1.2))), "2.16");
    EXPECT_EQ(text(initialResistanceFrom(in("Rmax", 1.5), in("rails", rails(1.68, 2)))), "0.54");

    // Maximum, then minimum, gives the initial resistance back.
    const double maximum = maxResistanceFrom(in("rails", rails(1.68, 1)), in("R0", 1.2)).value();
    EXPECT_EQ(text(initialResistanceFrom(in("Rmax", parseNumber(formatNumber(maximum))), in("rails", rails(1.68, 1)))),
              "1.2");
    // A maximum below the rails' resistance gives a negative initial resistance.
    EXPECT_LT(initialResistanceFrom(in("Rmax", 0.1), in("rails", rails(1.68, 1))).value(), 0.0);
}

TEST(RailResistance, Faults)
{
    Inputs in;
    EXPECT_EQ(kindOf([&] { railResistance(in("L", 300), in("A", 0), in("rho", 1.68), in("n", 1)); }),
              ErrorKind::DivisionByZero);
    EXPECT_EQ(in.read, (std::vector<std::string>{"L", "A"})); // nothing read after the failure
    EXPECT_EQ(kindOf([&] { railResistance(in("L", 0), in("A", 0), in("rho", 1.68), in("n", 1)); }),
              ErrorKind::Overflow);
}

} // namespace
} // namespace quarvel::calc
