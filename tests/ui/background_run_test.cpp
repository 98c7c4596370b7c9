// A window's background run: what comes back to the window, and what never does.

#include "gtest_qt.h"
#include "wait_until.h"

#include "ui/background_run.h"

#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>

namespace quarvel::ui::testing {
namespace {

using namespace std::chrono_literals;

// A run that ended unseen (its end still waiting on the window's thread) and
// was replaced by a new one: its end is let be, and the window's thread goes
// on while the new run does.
TEST(BackgroundRunTest, EndOfAReplacedRunIsLetBe)
{
    QObject window;
    BackgroundRun run;
    int firstDone = 0;
    int secondDone = 0;
    run.start<int>(&window, [](const std::atomic<bool>*) { return 1; },
                   [&firstDone](const std::shared_ptr<int>&, const std::shared_ptr<RuntimeError>&) { ++firstDone; });

    // The second run lasts until it is let go or cancelled; the bound only
    // keeps a faulty run from holding the test for good.
    std::atomic<bool> letGo{false};
    run.start<int>(
        &window,
        [&letGo](const std::atomic<bool>* cancel) {
            const auto until = std::chrono::steady_clock::now() + 5s;
            while (!letGo && !*cancel && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(1ms);
            return 2;
        },
        [&secondDone](const std::shared_ptr<int>& result, const std::shared_ptr<RuntimeError>& error) {
            EXPECT_EQ(error, nullptr);
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(*result, 2);
            ++secondDone;
        });

    // The first run's end, queued before the second began, comes through here.
    QCoreApplication::processEvents();
    EXPECT_EQ(firstDone, 0);
    EXPECT_TRUE(run.running()) << "the window's thread waited for the second run";
    EXPECT_EQ(secondDone, 0);

    letGo = true;
    waitUntil([&run] { return !run.running(); }, "the second run");
    EXPECT_EQ(firstDone, 0);
    EXPECT_EQ(secondDone, 1);
}

// What a run posted on its way, and then its end, come to the window in order.
TEST(BackgroundRunTest, PostsComeBeforeTheEnd)
{
    QObject window;
    BackgroundRun run;
    std::string told;
    run.start<int>(
        &window,
        [&run, &window, &told](const std::atomic<bool>*) {
            for (char c : std::string("abc"))
                run.post(&window, [&told, c] { told += c; });
            return 0;
        },
        [&told](const std::shared_ptr<int>&, const std::shared_ptr<RuntimeError>&) { told += '.'; });
    waitUntil([&run] { return !run.running(); }, "the run");
    EXPECT_EQ(told, "abc.");
}

// Whatever a run throws comes back as its error, in the user's words, and
// never ends the program.
struct Thrown {
    const char* name;
    std::function<void()> raise;
    ErrorKind kind;
    std::string message;
};

// Named in the test's output by its name, not by its bytes.
void PrintTo(const Thrown& thrown, std::ostream* os)
{
    *os << thrown.name;
}

class BackgroundRunErrorTest : public ::testing::TestWithParam<Thrown> {};

TEST_P(BackgroundRunErrorTest, ComesBackAsTheRunsError)
{
    QObject window;
    BackgroundRun run;
    std::shared_ptr<int> result;
    std::shared_ptr<RuntimeError> error;
    bool done = false;
    run.start<int>(
        &window,
        [raise = GetParam().raise](const std::atomic<bool>*) {
            raise();
            return 1;
        },
        [&](const std::shared_ptr<int>& r, const std::shared_ptr<RuntimeError>& e) {
            result = r;
            error = e;
            done = true;
        });
    waitUntil([&done] { return done; }, "the run's end");
    ASSERT_TRUE(done);
    EXPECT_EQ(result, nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind(), GetParam().kind);
    EXPECT_EQ(error->message(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Thrown, BackgroundRunErrorTest,
    ::testing::Values(
        Thrown{"RuntimeError", [] { throw RuntimeError(ErrorKind::DivisionByZero, "在第 3 步除以 0"); },
               ErrorKind::DivisionByZero, "除数为零：在第 3 步除以 0"},
        Thrown{"NoMemory", [] { throw std::bad_alloc(); }, ErrorKind::RunLimit, "计算未结束：内存不足，计算无法继续"},
        Thrown{"StdException", [] { throw std::out_of_range("vector::at\n"); }, ErrorKind::RunLimit,
               "计算未结束：程序内部出错，计算无法继续（vector::at\\n）"},
        Thrown{"Anything", [] { throw 42; }, ErrorKind::RunLimit,
               "计算未结束：程序内部出错，计算无法继续（未知的异常）"}),
    [](const ::testing::TestParamInfo<Thrown>& info) { return std::string(info.param.name); });

TEST(ElapsedSecondsTextTest, TenthsOfASecond)
{
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0.0"}, {99, "0.0"}, {100, "0.1"}, {1999, "1.9"}, {12345, "12.3"}, {600000, "600.0"}};
    for (const auto& [milliseconds, text] : cases)
        EXPECT_EQ(elapsedSecondsText(milliseconds), QString::fromLatin1(text)) << milliseconds;
}

} // namespace
} // namespace quarvel::ui::testing
