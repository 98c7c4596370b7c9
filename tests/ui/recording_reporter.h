#pragma once

#include "platform/runtime_error.h"
#include "ui/forms.h"

#include <vector>

namespace quarvel::ui::testing {

// Collects the errors the guard reports, in place of the error box.
class RecordingReporter : public ErrorReporter {
public:
    void report(const RuntimeError& error) override { errors.push_back(error); }
    std::vector<RuntimeError> errors;
};

// Lets closed windows be deleted, as the event loop would.
void settleEvents();

} // namespace quarvel::ui::testing
