/*
 * Out-of-line throws for the checked arithmetic in checked.h, each raising a RuntimeError of the
 * kind that the operation's fault calls for.
 */
#include "platform/checked.h"

#include "platform/runtime_error.h"

namespace quarvel::checked_detail {

void raiseOverflow()
{
    throw RuntimeError(ErrorKind::Overflow, "运算结果超出了双精度数的范围");
}

void raiseDivision(double dividend, double divisor)
{
    // A non-zero divisor means the quotient overflowed; 0/0 is reported as Overflow.
    if (divisor != 0.0)
        raiseOverflow();
    if (dividend == 0.0)
        throw RuntimeError(ErrorKind::Overflow, "0 除以 0").markZeroDivisor();
    throw RuntimeError(ErrorKind::DivisionByZero, "除数为 0").markZeroDivisor();
}

void raiseNegativeRoot()
{
    throw RuntimeError(ErrorKind::InvalidArgument, "负数的平方根");
}

void raiseNonPositiveLogarithm()
{
    throw RuntimeError(ErrorKind::InvalidArgument, "不大于 0 的数的对数");
}

} // namespace quarvel::checked_detail
