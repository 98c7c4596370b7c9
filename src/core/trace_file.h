#pragma once

// A measured current trace as an oscilloscope saves it: CSV or text in
// columns, with header lines, a units line, the scope's settings in columns
// beside the data, and "#" comments. The trace is the rows whose two chosen
// columns both read as numbers.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

// How to read the columns of a trace.
struct TraceColumns {
    std::size_t timeColumn = 1;    // from 1
    std::size_t currentColumn = 2; // from 1
    double secondsPerTimeUnit = 1.0; // 1e-3 for ms, 1e-6 for us
    double amperesPerUnit = 1.0;     // the current column × this is the current, A
};

// A trace in SI units: times strictly increasing.
struct Trace {
    std::vector<double> t; // s
    std::vector<double> I; // A
    // 1 where the sample is over the scope's range (clipped): drawn, but left
    // out of the fit. As long as t.
    std::vector<unsigned char> clipped;
    std::size_t firstLine = 0; // the line of the first sample, from 1
    std::size_t lastLine = 0;  // the line of the last sample
};

// A trace of fewer samples than this is refused.
inline constexpr std::size_t kMinTraceSamples = 10;

// A trace file larger than this is refused.
inline constexpr std::size_t kMaxTraceBytes = 64u * 1024u * 1024u;

// The seconds of a time unit's name ("s", "ms", "us"), or 0 for another name.
double secondsPerTimeUnit(std::string_view unit);

// The fields of one line: split at ',' or ';' when it holds one (empty fields
// kept, so the columns keep their numbers), otherwise at runs of blanks; a
// '#' and what follows it, and a line end's '\r', left out.
std::vector<std::string_view> traceFields(std::string_view line);

// Reads the trace from a file's content. Throws RuntimeError (File) naming
// `source` and, where it applies, the line: no data rows, fewer than
// kMinTraceSamples samples, a time not after the one before, a value that is
// not finite ("nan", "inf") in a chosen column, or a value that overflows
// once scaled.
Trace readTrace(std::string_view content, const TraceColumns& columns, const std::string& source);

// Reads the trace file at path, a regular file of at most kMaxTraceBytes,
// through readRegularFile.
Trace readTraceFile(const std::string& path, const TraceColumns& columns);

} // namespace quarvel
