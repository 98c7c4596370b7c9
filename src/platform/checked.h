#pragma once

#include <cfloat>
#include <cmath>
#include <compare>

namespace quarvel {

class Pending;

namespace checked_detail {
// Raised out of line, so that the tests inlined into the arithmetic stay a
// compare and a branch that is never taken.
[[noreturn]] void raiseOverflow();
[[noreturn]] void raiseDivision(double dividend, double divisor);
[[noreturn]] void raiseNegativeRoot();
[[noreturn]] void raiseNonPositiveLogarithm();

inline bool isFinite(double x)
{
    return std::fabs(x) <= DBL_MAX;
}
} // namespace checked_detail

// A double whose every arithmetic operation is checked, so that a formula
// written with it reads as the formula and still stops at its first fault:
//
//   a + b, a - b, a * b   a result too large for a double   -> Overflow
//   a / b                 0 / 0                             -> Overflow
//                         any other number / 0              -> DivisionByZero
//                         a result too large for a double   -> Overflow
//   sqrt(a)               a < 0                             -> InvalidArgument
//   log(a)                a <= 0                            -> InvalidArgument
//
// The kind is found from the operands and the result, never from the
// floating-point environment. A Real is always finite.
//
// Operations are evaluated as C++ groups them, left to right, so
// `0.5 * Lp * v * I` is `((0.5 * Lp) * v) * I`. A chain of +, - and * is
// checked once, where its value is used (see Pending): its only possible
// fault is an overflow, and that carries through to the chain's end. So that
// the first fault in program order decides the kind, compute a quotient, root
// or logarithm in a statement of its own before a chain that adds it to, or
// multiplies it with, another chain.
class Real {
public:
    constexpr Real() = default;
    constexpr Real(double value) : value_(value) {} // NOLINT: literals and doubles mix in freely
    Real(Pending chain);                             // NOLINT: checks the chain

    constexpr double value() const { return value_; }

    friend constexpr bool operator==(Real a, Real b) { return a.value_ == b.value_; }
    friend constexpr std::partial_ordering operator<=>(Real a, Real b) { return a.value_ <=> b.value_; }

private:
    double value_ = 0.0;
};

// The value of a chain of +, - and * on Reals, not checked yet. An overflow
// inside the chain leaves an infinity, which stays infinite (or becomes NaN)
// under every later +, - and *, so one test where the chain becomes a Real
// again (stored, compared, divided, or passed to sqrt or log) finds it. A
// Pending has no other way out.
class Pending {
public:
    constexpr Pending(double value) : value_(value) {}       // NOLINT
    constexpr Pending(Real value) : value_(value.value()) {} // NOLINT

private:
    friend class Real;
    friend constexpr Pending operator+(Pending a, Pending b);
    friend constexpr Pending operator-(Pending a, Pending b);
    friend constexpr Pending operator*(Pending a, Pending b);

    double value_;
};

inline Real::Real(Pending chain) : value_(chain.value_)
{
    if (!checked_detail::isFinite(value_)) [[unlikely]]
        checked_detail::raiseOverflow();
}

constexpr Pending operator+(Pending a, Pending b)
{
    return Pending(a.value_ + b.value_);
}

constexpr Pending operator-(Pending a, Pending b)
{
    return Pending(a.value_ - b.value_);
}

constexpr Pending operator*(Pending a, Pending b)
{
    return Pending(a.value_ * b.value_);
}

constexpr Real operator-(Real a)
{
    return Real(-a.value());
}

inline Real operator/(Real a, Real b)
{
    // The operands are finite, so a quotient that is not comes from a zero
    // divisor or from an overflow: one test, then the operands tell which.
    const double quotient = a.value() / b.value();
    if (!checked_detail::isFinite(quotient)) [[unlikely]]
        checked_detail::raiseDivision(a.value(), b.value());
    return Real(quotient);
}

inline Real sqrt(Real a)
{
    if (a.value() < 0.0) [[unlikely]]
        checked_detail::raiseNegativeRoot();
    return Real(std::sqrt(a.value()));
}

inline Real log(Real a)
{
    if (!(a.value() > 0.0)) [[unlikely]]
        checked_detail::raiseNonPositiveLogarithm();
    return Real(std::log(a.value()));
}

// A number handed to single-precision drawing operations: one too large for
// a float is an overflow, as any result too large for its type is.
inline float toSingle(Real a)
{
    const float single = static_cast<float>(a.value());
    if (std::isinf(single)) [[unlikely]]
        checked_detail::raiseOverflow();
    return single;
}

} // namespace quarvel
