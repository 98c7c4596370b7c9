#pragma once

#include <optional>

namespace quarvel {

// An extreme value that a run keeps track of. It starts unset, a state of its
// own that is shown as empty text; while unset it compares and computes as 0,
// so a highest value is first set by a value above 0, a lowest by one below 0.
class Tracker {
public:
    bool isSet() const { return value_.has_value(); }
    double value() const { return value_.value_or(0.0); }
    std::optional<double> optional() const { return value_; }

    void raiseTo(double candidate)
    {
        if (candidate > value())
            value_ = candidate;
    }
    void lowerTo(double candidate)
    {
        if (candidate < value())
            value_ = candidate;
    }

    friend bool operator==(const Tracker&, const Tracker&) = default;

private:
    std::optional<double> value_;
};

} // namespace quarvel
