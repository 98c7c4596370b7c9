#pragma once

#include "platform/runtime_error.h"
#include "ui/window_registry.h"

#include <vector>

namespace quarvel::ui {

// Keeps the errors the handlers report, in place of the error box: for
// running the windows without a person in front of them.
class RecordingReporter : public ErrorReporter {
public:
    void report(const RuntimeError& error) override { errors.push_back(error); }
    std::vector<RuntimeError> errors;
};

} // namespace quarvel::ui
