#pragma once

#include "platform/checked.h"

#include <functional>

namespace quarvel::calc {

// An input of a calculator formula: a field's text, converted the moment the
// formula meets it, so that a step's conversions and arithmetic fail in the
// order the formula reads. Throws RuntimeError for a text that is not a number.
using Input = std::function<Real()>;

} // namespace quarvel::calc
