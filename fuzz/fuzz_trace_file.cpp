// The measured-trace reader on any bytes. The first two bytes choose the
// time and current columns (1 to 8), the third the time unit (as the file
// says, s, ms or us) and the current's scale; the rest is the file. What it
// accepts is a trace the fit can use; what it refuses is a File error that
// names the source in a message of a readable length.

#include "studies/trace_file.h"
#include "platform/runtime_error.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using quarvel::ErrorKind;
using quarvel::RuntimeError;

void check(bool property)
{
    if (!property)
        __builtin_trap();
}

const std::string kSource = "波形文件“fuzz.csv”";

constexpr double kUnits[] = {0.0, 1.0, 1e-3, 1e-6};
constexpr double kScales[] = {1.0, -1.0, 1e4, 1e-3, -2.5e3, 1e300, 1e-300, 7.0};

// A bound on the lines of a text: every line but the last ends in a '\n' or '\r'
// byte (also when read as UTF-16).
std::size_t lineBound(std::string_view content)
{
    return std::size_t(std::count_if(content.begin(), content.end(), [](char c) { return c == '\n' || c == '\r'; })) + 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    quarvel::TraceColumns columns;
    columns.timeColumn = 1 + data[0] % 8;
    columns.currentColumn = 1 + data[1] % 8;
    columns.secondsPerTimeUnit = kUnits[data[2] & 3];
    columns.amperesPerUnit = kScales[(data[2] >> 2) & 7];
    const std::string_view content(reinterpret_cast<const char*>(data + 3), size - 3);

    quarvel::Trace trace;
    try {
        trace = quarvel::readTrace(content, columns, kSource);
    } catch (const RuntimeError& error) {
        check(error.kind() == ErrorKind::File);
        check(error.message().find(kSource) != std::string::npos);
        check(error.message().size() < 2048);
        return 0;
    }

    const std::size_t n = trace.t.size();
    check(n >= quarvel::kMinTraceSamples);
    check(trace.I.size() == n && trace.clipped.size() == n);
    const auto clipped = std::size_t(std::count(trace.clipped.begin(), trace.clipped.end(), 1));
    check(clipped == trace.clippedCount);
    check(std::count(trace.clipped.begin(), trace.clipped.end(), 0) + clipped == n);
    check(n - clipped >= quarvel::kMinTraceSamples);
    for (std::size_t i = 0; i < n; ++i) {
        check(std::isfinite(trace.t[i]) && std::isfinite(trace.I[i]));
        check(i == 0 || trace.t[i] > trace.t[i - 1]);
    }
    check(trace.firstLine >= 1 && trace.firstLine <= trace.lastLine && trace.lastLine <= lineBound(content));
    check(!trace.layout.empty() && !trace.timeUnit.empty());
    check(!quarvel::traceSummary(trace).empty());
    return 0;
}
