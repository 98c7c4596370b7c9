/*
 * Tests the two plot layouts, CombinedPlot and SeparatePlots, which turn one shot's result figures
 * and the plot inputs into a user-coordinate box, reference lines and one coloured mark per curve
 * for each PlotStep. Figures gives each constructor lazy readers over four figures and logs every
 * read, so the tests fix the order and number of reads made while the frame is built. Further
 * checks cover where the default shot's marks fall, that a whole default run stays inside the box,
 * and that bad figures or charge voltage text make construction throw a RuntimeError of a given
 * kind.
 */
#include "core/plot/plots.h"
#include "platform/runtime_error.h"

#include "support/runtime_errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarvel::plots {
namespace {

// The figures of the default shot, as the results window shows them, with a
// record of the order in which the frame reads them.
struct Figures {
    // These are the default shot's figures; accelerationTime is in a unit 1e6 times the box's x
    // unit, since the box is 1.2·T_a/1e6 wide.
    double reverseVoltage = -0.713935713975016;
    double peakCurrent = 43042.2102655402;
    double exitVelocity = 148.059994099359;
    double accelerationTime = 2100.6699999955;
    std::vector<std::string> read;

    FrameFigures frame()
    {
        // Each reader refers to its field, so a change made after frame() but before the read is
        // seen; the frame must not outlive its Figures.
        const auto reader = [this](const char* name, double& value) {
            return [this, name, &value] {
                read.emplace_back(name);
                return value;
            };
        };
        return {reader("V_r", reverseVoltage), reader("I_p", peakCurrent), reader("v_e", exitVelocity),
                reader("T_a", accelerationTime)};
    }
};

PlotInputs defaultInputs()
{
    // Every parameter is read from its default text.
    return plotInputsFromTexts([](const LauncherParamInfo& info) { return std::string(info.defaultText); });
}

std::vector<Mark> marksOf(const CombinedPlot& plot, const PlotStep& step)
{
    std::vector<Mark> marks;
    plot.marks(step, [&marks](const Mark& mark) { marks.push_back(mark); });
    return marks;
}

TEST(CombinedPlot, FrameOfTheDefaultShot)
{
    Figures figures;
    const CombinedPlot plot(figures.frame(), defaultInputs());
    // The sequence is asserted exactly, six reads of I_p and two of T_a, so changing the order of
    // the frame's calculations changes this test.
    EXPECT_EQ(figures.read, (std::vector<std::string>{"V_r", "I_p", "T_a", "I_p", "I_p", "I_p", "v_e", "I_p", "T_a",
                                                       "I_p"}));
    const double Ip = figures.peakCurrent;
    // The box spans x from 0 to 1.2·T_a/1e6 and y from 0 to 1.2·I_p, a top of about 51650.65 for
    // I_p = 43042.21.
    EXPECT_EQ(plot.box(), (UserBox{0.0f, float(1.2 * Ip), float(2100.6699999955 * 1.2 / 1e6), 0.0f}));

    std::vector<Line> lines;
    plot.referenceLines([&lines](const Line& line) { lines.push_back(line); });
    ASSERT_EQ(lines.size(), 3u);
    // 1.2·T_a/2e7 is a twentieth of the box width, so time zero sits at 5 % of it.
    const float x0 = float(2100.6699999955 * 1.2 / 2e7);
    const float right = plot.box().right;
    EXPECT_EQ(lines[0].from, (Point{x0, float(6.5 * (0.1 * Ip))})); // upper baseline, 0.65·I_p
    EXPECT_EQ(lines[0].to, (Point{right, float(6.5 * (0.1 * Ip))}));
    EXPECT_EQ(lines[1].from, (Point{x0, 0.0f}));                     // time zero, full height
    EXPECT_EQ(lines[1].to, (Point{x0, float(1.2 * Ip)}));
    // The third line sits at 0.04·I_p + 0.5·|V_r|·I_p/(310 − V_r) ≈ 1721.7 + 49.5, the same height
    // as a zero current below.
    EXPECT_NEAR(lines[2].from.y, 0.04 * Ip + 0.5 * 0.713935713975016 * Ip / (310 + 0.713935713975016), 1e-3);
    for (const Line& line : lines)
        EXPECT_EQ(line.colour, kBlack);
    // The upper baseline sits at 0.65/1.2 ≈ 54 % of the height.
    EXPECT_NEAR(lines[0].from.y / plot.box().top, 0.5417, 1e-4);
}

TEST(CombinedPlot, WhereTheCurvesLie)
{
    Figures figures;
    const CombinedPlot plot(figures.frame(), defaultInputs());
    const double Ip = figures.peakCurrent;
    const double Vr = figures.reverseVoltage;
    const float x0 = float(2100.6699999955 * 1.2 / 2e7);

    // The first step: the current on the lower (zero-volt) baseline, the
    // voltage V_0 at 0.54·I_p, at X = Δt_p + x_0.
    const auto first = marksOf(plot, {PlotPhase::Capacitor, 5e-8, 0.0, 310.0, 0.0, 0.0});
    // PlotStep fields run phase, t, I, Vc, v, x; a capacitor step gives four marks, current then
    // voltage, then red and green.
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0].curve, Curve::Current);
    EXPECT_EQ(first[0].colour, kBlue);
    EXPECT_FLOAT_EQ(first[0].at.x, float(5e-8 + 2100.6699999955 * 1.2 / 2e7));
    // Zero current lands on the same height as the third reference line, so current and voltage
    // share that lower baseline.
    EXPECT_NEAR(first[0].at.y, -0.5 * Vr * (Ip / (310 - Vr)) + 0.04 * Ip, 1e-3);
    EXPECT_EQ(first[1].curve, Curve::Voltage);
    EXPECT_EQ(first[1].colour, kBlack);
    EXPECT_NEAR(first[1].at.y, 0.54 * Ip, 1e-2);
    EXPECT_EQ(first[2].colour, kRed);
    EXPECT_EQ(first[3].colour, kGreen);
    EXPECT_NEAR(first[2].at.y, 0.65 * Ip, 1e-2);

    // A voltage of V_r lies at 0.04·I_p; v_e and ℓ at 1.15·I_p; the peak
    // current, drawn as the voltage V_0, at 0.54·I_p.
    const auto ends = marksOf(plot, {PlotPhase::Capacitor, 1e-3, Ip, Vr, figures.exitVelocity, 0.3});
    // A current of I_p reaches 0.54·I_p, the height of a voltage of V_0.
    EXPECT_NEAR(ends[0].at.y, 0.54 * Ip, 1e-2);
    EXPECT_NEAR(ends[1].at.y, 0.04 * Ip, 1e-2);
    EXPECT_NEAR(ends[2].at.y, 1.15 * Ip, 1e-2);
    EXPECT_NEAR(ends[3].at.y, 1.15 * Ip, 1e-2);

    // No voltage in the diode phase.
    const auto diode = marksOf(plot, {PlotPhase::Diode, 1e-3, 100.0, -0.78, 100.0, 0.1});
    // A diode step yields three marks, without the voltage.
    ASSERT_EQ(diode.size(), 3u);
    EXPECT_EQ(diode[0].curve, Curve::Current);
    EXPECT_EQ(diode[1].curve, Curve::Velocity);
    EXPECT_EQ(diode[2].curve, Curve::Displacement);
    (void)x0;
}

TEST(CombinedPlot, DefaultRunStaysInsideTheBox)
{
    // Every point between 5 % and about 88 % of the width and between about
    // 3 % and 96 % of the height.
    Figures figures;
    const PlotInputs inputs = defaultInputs();
    const CombinedPlot plot(figures.frame(), inputs);
    const UserBox box = plot.box();
    double minX = 1, maxX = 0, minY = 1, maxY = 0;
    // Every mark of every step in the run is checked as a fraction of the box.
    runPlotSteps(inputs, plot.chargeVoltage(), [&](const PlotStep& step) {
        plot.marks(step, [&](const Mark& mark) {
            const double fx = mark.at.x / box.right;
            const double fy = mark.at.y / box.top;
            minX = std::min(minX, fx), maxX = std::max(maxX, fx);
            minY = std::min(minY, fy), maxY = std::max(maxY, fy);
        });
        return true;
    });
    EXPECT_GE(minX, 0.05);
    EXPECT_NEAR(maxX, 0.88, 0.01);
    EXPECT_GE(minY, 0.03);
    EXPECT_LE(maxY, 0.96);
}

struct FrameFault {
    const char* name;
    void (*change)(Figures&);
    ErrorKind kind;
};

void PrintTo(const FrameFault& fault, std::ostream* out)
{
    *out << fault.name;
}

class CombinedPlotFaults : public testing::TestWithParam<FrameFault> {};

TEST_P(CombinedPlotFaults, RefuseBeforeAnythingIsDrawn)
{
    Figures figures;
    GetParam().change(figures);
    // The inner catch checks the kind and rethrows so EXPECT_THROW still sees a RuntimeError; a
    // constructor that succeeds fails the test.
    EXPECT_THROW(
        {
            try {
                CombinedPlot plot(figures.frame(), defaultInputs());
            } catch (const RuntimeError& error) {
                EXPECT_EQ(error.kind(), GetParam().kind);
                throw;
            }
        },
        RuntimeError);
}

// Zero I_p or v_e, or V_r equal to the 310 V charge (310 − V_r = 0), each divide by zero; zero
// acceleration time leaves the box with no width.
INSTANTIATE_TEST_SUITE_P(
    Figures, CombinedPlotFaults,
    testing::Values(FrameFault{"ZeroPeakCurrent", [](Figures& f) { f.peakCurrent = 0; }, ErrorKind::DivisionByZero},
                    FrameFault{"ZeroExitVelocity", [](Figures& f) { f.exitVelocity = 0; }, ErrorKind::DivisionByZero},
                    FrameFault{"ChargeVoltageEqualToReverseVoltage", [](Figures& f) { f.reverseVoltage = 310; },
                               ErrorKind::DivisionByZero},
                    FrameFault{"ZeroAccelerationTime", [](Figures& f) { f.accelerationTime = 0; },
                               ErrorKind::InvalidArgument}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CombinedPlot, CoordinateBeyondSinglePrecisionIsAnOverflow)
{
    Figures figures;
    figures.peakCurrent = 1e39; // fits a double, not a float
    // The box top of 1.2·1e39 exceeds the float maximum of about 3.4e38.
    EXPECT_RUNTIME_ERROR(ErrorKind::Overflow, "溢出：运算结果超出了双精度数的范围",
                         CombinedPlot(figures.frame(), defaultInputs()));
}

TEST(SeparatePlots, FrameAndPhaseOffsets)
{
    Figures figures;
    const SeparatePlots plot(figures.frame(), defaultInputs());
    // SeparatePlots never reads V_r.
    EXPECT_EQ(figures.read, (std::vector<std::string>{"T_a", "I_p", "I_p", "I_p", "v_e", "I_p", "T_a", "I_p"}));
    const double Ip = figures.peakCurrent;

    std::vector<Line> lines;
    plot.currentWindowLines([&lines](const Line& line) { lines.push_back(line); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].colour, kBlue);
    EXPECT_NEAR(lines[0].from.y, 0.65 * Ip, 1e-2);
    EXPECT_EQ(lines[1].colour, kBlack);
    EXPECT_EQ(lines[1].to.y, float(Ip * 1.2));

    std::vector<Mark> capacitor;
    plot.marks({PlotPhase::Capacitor, 1e-4, 1000.0, 155.0, 10.0, 0.15},
               [&capacitor](const Mark& mark) { capacitor.push_back(mark); });
    ASSERT_EQ(capacitor.size(), 4u);
    EXPECT_EQ(capacitor[0].curve, Curve::Current);
    // Capacitor curves are raised 0.65·I_p into the upper window; the voltage is scaled by I_p/310
    // so V_0 reaches I_p, and velocity and displacement reach I_p/2 at v_e and at 0.3 m.
    EXPECT_NEAR(capacitor[0].at.y, 1000 + 0.65 * Ip, 1e-2);
    EXPECT_EQ(capacitor[1].curve, Curve::Voltage);
    EXPECT_NEAR(capacitor[1].at.y, 155 * (Ip / 310) + 0.65 * Ip, 1e-2);
    EXPECT_EQ(capacitor[2].curve, Curve::Velocity);
    EXPECT_NEAR(capacitor[2].at.y, 10 * (Ip / figures.exitVelocity / 2), 1e-2);
    EXPECT_EQ(capacitor[3].curve, Curve::Displacement);
    EXPECT_NEAR(capacitor[3].at.y, 0.15 * (Ip / 0.3 / 2), 1e-2);

    std::vector<Mark> diode;
    plot.marks({PlotPhase::Diode, 1e-3, 1000.0, -0.78, 10.0, 0.15}, [&diode](const Mark& mark) { diode.push_back(mark); });
    ASSERT_EQ(diode.size(), 3u);
    EXPECT_EQ(diode[0].curve, Curve::Velocity);
    // In the diode phase velocity and displacement take the 0.65·I_p offset while the current,
    // drawn last, takes a 0.1·I_p offset.
    EXPECT_NEAR(diode[0].at.y, capacitor[2].at.y + 0.65 * Ip, 1e-2);
    EXPECT_EQ(diode[1].curve, Curve::Displacement);
    EXPECT_NEAR(diode[1].at.y, capacitor[3].at.y + 0.65 * Ip, 1e-2);
    EXPECT_EQ(diode[2].curve, Curve::Current);
    EXPECT_NEAR(diode[2].at.y, 1000 + 0.1 * Ip, 1e-2);
}

TEST(SeparatePlots, Faults)
{
    const auto kindOf = [](void (*change)(Figures&), const char* chargeVoltage) {
        Figures figures;
        change(figures);
        PlotInputs inputs = defaultInputs();
        inputs.chargeVoltage = chargeVoltage;
        try {
            SeparatePlots plot(figures.frame(), inputs);
        } catch (const RuntimeError& error) {
            return error.kind();
        }
        return ErrorKind::RunLimit; // stands for "no error" here
    };
    // A charge voltage of 0 makes the I_p/V_0 scale divide by zero.
    EXPECT_EQ(kindOf([](Figures&) {}, "0"), ErrorKind::DivisionByZero);
    // With I_p at 0 as well, the 0 ÷ 0 is expected as Overflow, not DivisionByZero.
    EXPECT_EQ(kindOf([](Figures& f) { f.peakCurrent = 0; }, "0"), ErrorKind::Overflow); // 0 ÷ 0
    EXPECT_EQ(kindOf([](Figures& f) { f.exitVelocity = 0; }, "310"), ErrorKind::DivisionByZero);
    EXPECT_EQ(kindOf([](Figures& f) { f.peakCurrent = 0; }, "310"), ErrorKind::InvalidArgument); // no height
    EXPECT_EQ(kindOf([](Figures& f) { f.accelerationTime = 0; }, "310"), ErrorKind::InvalidArgument);
    // Charge voltage text that is not a number fails, as a type mismatch, only when the plot
    // converts it.
    EXPECT_EQ(kindOf([](Figures&) {}, "x"), ErrorKind::TypeMismatch);
    EXPECT_EQ(kindOf([](Figures&) {}, "310"), ErrorKind::RunLimit);
}

} // namespace
} // namespace quarvel::plots
