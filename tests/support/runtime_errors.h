#pragma once

// Checking the run-time errors that code under test raises, in one line.

#include "platform/runtime_error.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quarvel::support {

// The RuntimeError that action throws; a test failure, and nothing, when it
// throws none.
inline std::optional<RuntimeError> runtimeErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const RuntimeError& error) {
        return error;
    }
    ADD_FAILURE() << "no run-time error was raised";
    return std::nullopt;
}

// Expects action to raise a RuntimeError of this kind with this message
// (the message only where one is given).
inline void expectRuntimeError(ErrorKind kind, std::optional<std::string_view> message,
                               const std::function<void()>& action)
{
    const std::optional<RuntimeError> error = runtimeErrorOf(action);
    if (!error)
        return;
    EXPECT_EQ(errorKindName(error->kind()), errorKindName(kind)) << error->message();
    if (message) {
        EXPECT_EQ(error->message(), *message);
    }
}

} // namespace quarvel::support

// The same, with the failure reported at the line of the check.
#define EXPECT_RUNTIME_ERROR(kind, message, statement)                                                                \
    do {                                                                                                               \
        SCOPED_TRACE(#statement);                                                                                      \
        ::quarvel::support::expectRuntimeError(kind, message, [&] { statement; });                                     \
    } while (false)
