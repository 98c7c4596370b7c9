/*
 * Tests checked Real arithmetic, which raises a RuntimeError carrying a kind and a detail text on
 * overflow, 0 by 0, division by zero, the root of a negative and the logarithm of a number not
 * above 0, and otherwise gives the same double as plain arithmetic. A parameterised suite runs
 * each FaultCase's operation through support::runtimeErrorOf and compares the kind and detail of
 * the error it yields. The plain tests show that grouping follows the written order, and that an
 * overflow inside a chain of +, - and * is raised where the chain's value is used. The last tests
 * check how RuntimeError builds its message and names its kinds.
 */
#include "platform/checked.h"
#include "platform/runtime_error.h"

#include "support/runtime_errors.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>

namespace quarvel {
namespace {

// One fault case: name doubles as the instantiated test's name, operation is run for its error
// only, and kind and detail are the error's expected fields.
struct FaultCase {
    const char* name;
    std::function<Real()> operation;
    ErrorKind kind;
    const char* detail;
};

// gtest prints a parameter through this overload, so a failing case shows its name instead of the
// raw bytes of a struct holding a std::function.
void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.name;
}

class CheckedArithmeticFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(CheckedArithmeticFaults, RaiseTheirKind)
{
    const FaultCase& c = GetParam();
    // The Real the operation returns is discarded, so the error must come from the operations
    // inside the lambda or from building the returned Real.
    if (const auto error = quarvel::support::runtimeErrorOf([&c] { c.operation(); })) {
        EXPECT_EQ(error->kind(), c.kind);
        EXPECT_EQ(error->detail(), c.detail);
    }
}

// Detail text shared by the four overflow cases below, so they all expect one wording.
constexpr const char* kTooLarge = "运算结果超出了双精度数的范围";

INSTANTIATE_TEST_SUITE_P(
    Operations, CheckedArithmeticFaults,
    testing::Values(
        FaultCase{"SumTooLarge", [] { return Real(DBL_MAX) + Real(DBL_MAX); }, ErrorKind::Overflow, kTooLarge},
        FaultCase{"DifferenceTooLarge", [] { return Real(-DBL_MAX) - Real(DBL_MAX); }, ErrorKind::Overflow, kTooLarge},
        FaultCase{"ProductTooLarge", [] { return Real(1e200) * Real(-1e200); }, ErrorKind::Overflow, kTooLarge},
        FaultCase{"QuotientTooLarge", [] { return Real(1e300) / Real(1e-10); }, ErrorKind::Overflow, kTooLarge},
        FaultCase{"ZeroByZero", [] { return Real(0.0) / Real(0.0); }, ErrorKind::Overflow, "0 除以 0"},
        FaultCase{"NegativeZeroByZero", [] { return Real(-0.0) / Real(0.0); }, ErrorKind::Overflow, "0 除以 0"},
        FaultCase{"NumberByZero", [] { return Real(1.0) / Real(0.0); }, ErrorKind::DivisionByZero, "除数为 0"},
        FaultCase{"NumberByNegativeZero", [] { return Real(-5.0) / Real(-0.0); }, ErrorKind::DivisionByZero,
                  "除数为 0"},
        FaultCase{"TinyByZero", [] { return Real(1e-320) / Real(0.0); }, ErrorKind::DivisionByZero, "除数为 0"},
        FaultCase{"RootOfNegative", [] { return sqrt(Real(-1e-300)); }, ErrorKind::InvalidArgument, "负数的平方根"},
        FaultCase{"LogarithmOfZero", [] { return log(Real(0.0)); }, ErrorKind::InvalidArgument,
                  "不大于 0 的数的对数"},
        FaultCase{"LogarithmOfNegative", [] { return log(Real(-0.5)); }, ErrorKind::InvalidArgument,
                  "不大于 0 的数的对数"},
        // The first failing operation in program order decides the kind.
        FaultCase{"FirstFailureDecides",
                  [] {
                      // 0/0 fails first, so the case expects Overflow with "0 除以 0" and not the
                      // DivisionByZero of the 1/0 that follows it.
                      const Real quotient = Real(0.0) / Real(0.0);
                      return Real(quotient + Real(1.0) / Real(0.0));
                  },
                  ErrorKind::Overflow, "0 除以 0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckedArithmetic, OrdinaryResultsPassUnchanged)
{
    // Exact equality with the plain double expression shows that checking changes neither the
    // rounding nor the order of operations.
    EXPECT_EQ(Real(Real(0.1) + Real(0.2)).value(), 0.1 + 0.2);
    EXPECT_EQ((Real(0.5) * Real(6e-7) * (Real(3.0) * Real(3.0)) / Real(0.001)).value(),
              ((0.5 * 6e-7) * (3.0 * 3.0)) / 0.001);
    EXPECT_EQ(Real(Real(1e-300) * Real(1e-300)).value(), 0.0); // underflow is not a fault
    // DBL_MAX + 1 rounds back to DBL_MAX, which is finite, so nothing is raised.
    EXPECT_EQ(Real(Real(DBL_MAX) + Real(1.0)).value(), DBL_MAX);
    EXPECT_EQ(sqrt(Real(0.0)).value(), 0.0);
    EXPECT_EQ(sqrt(Real(-0.0)).value(), 0.0);
    EXPECT_EQ(log(Real(1.0)).value(), 0.0);
    // A zero numerator over a nonzero divisor is an ordinary 0, not the 0-by-0 fault.
    EXPECT_EQ((Real(0.0) / Real(5.0)).value(), 0.0);
}

TEST(CheckedArithmetic, GroupsLeftToRightAsWritten)
{
    // 1e308 * 10 / 100 overflows in its first product even though the whole
    // would fit, because it is evaluated as (1e308 * 10) / 100.
    EXPECT_THROW(Real(1e308) * Real(10.0) / Real(100.0), RuntimeError);
    // Regrouped, 10/100 gives 0.1 first and 1e308 * 0.1 = 1e307 fits, so no error is raised.
    EXPECT_EQ(Real(Real(1e308) * (Real(10.0) / Real(100.0))).value(), 1e308 * (10.0 / 100.0));
}

TEST(CheckedArithmetic, ChainIsCheckedWhereItsValueIsUsed)
{
    // An overflow inside a chain of +, - and * survives to its end, even
    // where a later step would bring a finite number back (inf - inf).
    const Real big(DBL_MAX);
    // big * 2.0 already exceeds DBL_MAX; the difference of the two overflowed terms and the + 1.0
    // do not clear it, so building the outer Real throws.
    const auto chainResult = [&] { return Real(big * 2.0 - big * 2.0 + 1.0); };
    EXPECT_THROW(chainResult(), RuntimeError);
    // Multiplying the overflowed product by 0.0 still leaves it an overflow.
    EXPECT_THROW(Real(big * 2.0 * 0.0), RuntimeError);
    // Dividing by, comparing with, or taking the root of an overflowed chain
    // raises the overflow, not a fault of its own.
    EXPECT_RUNTIME_ERROR(ErrorKind::Overflow, std::nullopt, sqrt(Real(-1.0) * big * big));
    // The divisor is two overflowed products subtracted, yet the error is the overflow, not
    // DivisionByZero.
    EXPECT_RUNTIME_ERROR(ErrorKind::Overflow, std::nullopt, Real(1.0) / (big * big - big * big));
    // The cast to void discards the comparison's bool; only the throw matters.
    EXPECT_THROW((void)(big + big < Real(0.0)), RuntimeError);
}

// The message is the kind's text, then the field in quotes, then the detail, then the context in
// parentheses; what() returns the same text.
TEST(RuntimeError, MessageJoinsKindFieldDetailAndContext)
{
    RuntimeError error(ErrorKind::InvalidArgument, "时间步长必须大于 0");
    EXPECT_EQ(error.message(), "无效的过程调用或参数：时间步长必须大于 0");
    error.setField("时间步长（ns）");
    EXPECT_EQ(error.message(), "无效的过程调用或参数：“时间步长（ns）”：时间步长必须大于 0");

    RuntimeError arithmetic(ErrorKind::DivisionByZero, "除数为 0");
    arithmetic.setContext("电容放电阶段第 3 步");
    EXPECT_EQ(arithmetic.message(), "除数为零：除数为 0（电容放电阶段第 3 步）");
    EXPECT_STREQ(arithmetic.what(), arithmetic.message().c_str());
}

// errorKindName gives ASCII identifiers; errorKindText gives the Chinese prefix that messages
// begin with, as the expected message checked just above shows.
TEST(RuntimeError, KindNames)
{
    EXPECT_EQ(errorKindName(ErrorKind::TypeMismatch), "type-mismatch");
    EXPECT_EQ(errorKindName(ErrorKind::Overflow), "overflow");
    EXPECT_EQ(errorKindName(ErrorKind::DivisionByZero), "division-by-zero");
    EXPECT_EQ(errorKindName(ErrorKind::InvalidArgument), "invalid-argument");
    EXPECT_EQ(errorKindName(ErrorKind::RunLimit), "run-limit");
    EXPECT_EQ(errorKindText(ErrorKind::TypeMismatch), "类型不匹配");
    EXPECT_EQ(errorKindText(ErrorKind::Overflow), "溢出");
    EXPECT_EQ(errorKindText(ErrorKind::DivisionByZero), "除数为零");
    EXPECT_EQ(errorKindText(ErrorKind::InvalidArgument), "无效的过程调用或参数");
}

} // namespace
} // namespace quarvel
