#pragma once

// A measured current trace as an oscilloscope saves it: CSV or text in
// columns, with header lines, a units line, the scope's settings in columns
// beside the data, and "#" comments. The trace is the rows whose two chosen
// columns both read as numbers.
//
// What the reader finds out from the file itself:
// - the text's encoding: UTF-8 (a byte-order mark skipped) or UTF-16 (with
//   or without a byte-order mark), and line ends \n, \r\n or \r alone;
// - how a row is split: at ';' when it holds one, otherwise at ',' unless
//   its blank-separated fields are numbers with decimal commas ("1,5 2,3"),
//   otherwise at runs of blanks. In a row split at ';' or at blanks a number
//   may have a comma for its point ("-2,000000E-04;-1,025078E+02"); a row
//   whose two numbers mix a decimal comma and a decimal point is refused, and
//   so is a comma-separated row with more fields than its header, all whole
//   numbers (a comma used both ways);
// - the Rigol layout (header "X,CH1,Start,Increment," and the row
//   "Sequence,VOLT,START,INCREMENT" under it): the time column holds the
//   sample's index and time = Start + index × Increment, in seconds;
// - the time unit a header names, in the time column ("Time (s)",
//   "Zeit [s]", "t/ms", a units row "(ms)" or "second") or in a comment
//   ("# time(us)"); the current column's unit is noted, never applied;
// - samples over the scope's range: "inf", "∞", "-inf", "+inf" (and
//   "1.#INF"), the over-range code 9.9E+37, and, where three or more equal
//   samples in a row stand at the trace's largest or smallest value (not 0),
//   every sample at that value. They stay in the trace, marked clipped, and
//   are left out of the fit; a written infinity takes the largest finite
//   value of its sign in the trace, for drawing.
//
// Refused, as RuntimeError (File) naming the source and the line: no data
// rows; fewer than kMinTraceSamples samples that are not clipped; a time
// that is not finite or not after the one before; a current that is NaN
// ("nan", "-NaN(ind)", "1.#QNAN": a sample without a value) or beyond the
// range of a double ("1e400"); a value that overflows once scaled; a current
// that is 0 throughout, or whose largest magnitude is negative while its
// positive part is small (a probe the wrong way round). A text quoted in a
// message is cut to a short excerpt.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

// How to read the columns of a trace.
struct TraceColumns {
    std::size_t timeColumn = 1;    // from 1
    std::size_t currentColumn = 2; // from 1
    // Seconds per unit of the time column (1e-3 for ms, 1e-6 for us), or 0
    // for the unit the file names (seconds where it names none).
    double secondsPerTimeUnit = 0.0;
    double amperesPerUnit = 1.0; // the current column × this is the current, A
};

// The largest column number a trace is read by.
inline constexpr std::size_t kMaxTraceColumn = 1000;

// How a reader of the columns names them: the window's "时间列", the command
// line's "--time-column".
struct TraceColumnNames {
    std::string_view time = "时间列";
    std::string_view current = "电流列";
};

// What is wrong with a column number, named name: outside 1 to
// kMaxTraceColumn ("时间列应当是 1 到 1000 之间的整数"); nothing when it is
// one.
std::optional<std::string> traceColumnProblem(std::size_t column, std::string_view name);

// What is wrong with the columns, in names' words: a column outside 1 to
// kMaxTraceColumn, or the time and the current in one column
// ("时间列和电流列不能是同一列"); nothing when they can be read.
std::optional<std::string> traceColumnsProblem(const TraceColumns& columns, const TraceColumnNames& names = {});

// Where the time unit a trace was read in came from.
enum class TimeUnitSource {
    Given,   // TraceColumns::secondsPerTimeUnit
    Header,  // a header line or comment of the file (or the Rigol layout)
    Default, // nothing said: seconds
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

    // What the reader found, for showing to the user.
    std::size_t clippedCount = 0; // the 1s in clipped
    std::string layout;           // how the rows are written: "逗号分隔", "小数逗号，分号分隔", "Rigol（序号 × 增量）" …
    std::string timeUnit;         // the unit the times were read in: "s", "ms", "us", "ns"
    TimeUnitSource timeUnitSource = TimeUnitSource::Default;
    std::size_t timeUnitLine = 0; // the line that named it (Header)
    std::string currentUnit;      // the current column's unit as a header names it ("V", "kA"), or empty
    std::vector<std::string> notes; // anything else worth telling, one sentence each
};

// A trace of fewer samples than this (not counting clipped ones) is refused.
inline constexpr std::size_t kMinTraceSamples = 10;

// A trace file larger than this is refused.
inline constexpr std::size_t kMaxTraceBytes = 64u * 1024u * 1024u;

// A current at least this large as written is a scope's over-range code.
inline constexpr double kOverRangeCode = 9.9e37;

// This many equal samples in a row at the trace's largest or smallest value
// show the limit of the scope's range: every sample at it is clipped.
inline constexpr std::size_t kClippedRun = 3;

// The seconds of a time unit's name ("s", "ms", "us"), or 0 for another name.
double secondsPerTimeUnit(std::string_view unit);

// The fields of one line, as the reader splits a row (see above): empty
// fields kept where the separator is ',' or ';' (so the columns keep their
// numbers), a '#' and what follows it, and a line end's '\r', left out.
std::vector<std::string_view> traceFields(std::string_view line);

// A trace file's bytes as UTF-8 text: a UTF-8 byte-order mark dropped, UTF-16
// converted; anything else as it is.
std::string traceText(std::string_view content);

// Reads the trace from a file's content. Throws RuntimeError (File) naming
// `source` and, where it applies, the line (see above); RuntimeError
// (InvalidArgument) for a column outside 1 to kMaxTraceColumn.
Trace readTrace(std::string_view content, const TraceColumns& columns, const std::string& source);

// Reads the trace file at path, a regular file of at most kMaxTraceBytes,
// through readRegularFile. A larger file is refused with a way to thin it.
Trace readTraceFile(const std::string& path, const TraceColumns& columns);

// What the reader found, in one or two lines of Chinese for the user: the
// samples and their lines, the layout, the time unit and where it came
// from, the current's unit; then the clipped samples and the notes.
std::vector<std::string> traceSummary(const Trace& trace);

} // namespace quarvel
