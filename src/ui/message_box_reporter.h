#pragma once

#include "ui/window_registry.h"

namespace quarvel::ui {

// Shows a run-time error in the error box: the kind, then what happened and,
// where a field's text caused it, which field and what it holds.
class MessageBoxReporter : public ErrorReporter {
public:
    void report(const RuntimeError& error) override;
};

} // namespace quarvel::ui
