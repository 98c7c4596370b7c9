/*
 * Turns the text of a scope's saved trace into a Trace in SI units. readTraceFile caps the file's
 * size and hands its content to readTrace. readTrace walks the content line by line, splits each
 * line with traceFields, and keeps the rows whose two chosen columns both parse, scaled by the
 * column settings. Other rows are skipped, while a non-finite value, an overflow or a time that
 * does not increase stops the read with a RuntimeError that names the file and the line.
 */
#include "core/trace_file.h"

#include "core/launcher_params.h"
#include "platform/file_io.h"
#include "platform/number_text.h"
#include "platform/runtime_error.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

namespace quarvel {

namespace {

[[noreturn]] void refuse(const std::string& source, std::size_t line, const std::string& problem)
{
    const std::string where = line ? "第 " + std::to_string(line) + " 行" : std::string();
    throw RuntimeError(ErrorKind::File, source + (where.empty() ? "" : where) + "：" + problem);
}

// Whether a field names a value that is not finite, as some scopes write one.
bool namesNonFinite(std::string_view field)
{
    std::string lower;
    for (const char c : trimBlanks(field))
        lower += char(std::tolower(static_cast<unsigned char>(c)));
    // One leading sign is dropped, so "-inf" and "+NaN" are caught as well as "inf".
    if (!lower.empty() && (lower[0] == '+' || lower[0] == '-'))
        lower.erase(0, 1);
    return lower == "nan" || lower == "inf" || lower == "infinity";
}

// A field that does not parse reads as nothing, so header and units rows are skipped instead of
// refused.
std::optional<double> numberOf(std::string_view field)
{
    try {
        return parseNumber(field);
    } catch (const RuntimeError&) {
        return std::nullopt;
    }
}

} // namespace

double secondsPerTimeUnit(std::string_view unit)
{
    if (unit == "s")
        return 1.0;
    if (unit == "ms")
        return 1e-3;
    if (unit == "us")
        return 1e-6;
    // Callers must treat 0 as an unknown unit; "ns", for one, gives 0.
    return 0.0;
}

std::vector<std::string_view> traceFields(std::string_view line)
{
    // The comment is cut first, so a '\r' is only stripped when the line has no '#'.
    line = line.substr(0, line.find('#'));
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    std::vector<std::string_view> fields;
    // With a delimiter present, "1,,3;" gives four fields, "1", "", "3" and "", so a blank cell
    // leaves the later columns at their numbers.
    if (line.find_first_of(",;") != std::string_view::npos) {
        std::size_t start = 0;
        while (true) {
            const std::size_t end = line.find_first_of(",;", start);
            fields.push_back(trimBlanks(line.substr(start, end == std::string_view::npos ? end : end - start)));
            if (end == std::string_view::npos)
                break;
            start = end + 1;
        }
        return fields;
    }
    // Without a delimiter, a run of blanks counts as one separator and no empty field is made.
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && isBlank(line[at]))
            ++at;
        std::size_t end = at;
        while (end < line.size() && !isBlank(line[end]))
            ++end;
        if (end > at)
            fields.push_back(line.substr(at, end - at));
        at = end;
    }
    return fields;
}

Trace readTrace(std::string_view content, const TraceColumns& columns, const std::string& source)
{
    Trace trace;
    // Rows with fewer fields than the higher chosen column are skipped; with columns 1 and 4, a
    // row of three fields never counts.
    const std::size_t wanted = std::max(columns.timeColumn, columns.currentColumn);
    std::size_t lineNumber = 0;
    std::size_t at = 0;
    while (at < content.size()) {
        // The last line may lack a '\n'; find then gives npos and the min clips it to the end of
        // the content.
        const std::size_t end = std::min(content.find('\n', at), content.size());
        const std::string_view line = content.substr(at, end - at);
        at = end + 1;
        // lineNumber counts every line, skipped ones too, so messages point at the file's own
        // line.
        ++lineNumber;
        const std::vector<std::string_view> fields = traceFields(line);
        if (fields.size() < wanted)
            continue;
        const std::string_view timeField = fields[columns.timeColumn - 1];
        const std::string_view currentField = fields[columns.currentColumn - 1];
        // Checked before parsing, so a "nan" sample stops the read instead of being skipped like a
        // header.
        if (namesNonFinite(timeField) || namesNonFinite(currentField))
            refuse(source, lineNumber, "数值不是有限的数（“" + escapeControls(std::string(line)) + "”）");
        const std::optional<double> time = numberOf(timeField);
        const std::optional<double> current = numberOf(currentField);
        if (!time || !current)
            continue;
        const double t = *time * columns.secondsPerTimeUnit;
        const double I = *current * columns.amperesPerUnit;
        if (!std::isfinite(t) || !std::isfinite(I))
            refuse(source, lineNumber, "换算后的数值超出双精度数的范围");
        // Times must rise strictly; an equal time, as in a repeated row, is refused too.
        if (!trace.t.empty() && !(t > trace.t.back()))
            refuse(source, lineNumber, "时间没有比上一个数据行增加");
        if (trace.t.empty())
            trace.firstLine = lineNumber;
        trace.lastLine = lineNumber;
        trace.t.push_back(t);
        trace.I.push_back(I);
        // Every sample starts unclipped; nothing here marks one.
        trace.clipped.push_back(0);
    }
    if (trace.t.empty())
        refuse(source, 0, "没有数据行（第 " + std::to_string(columns.timeColumn) + " 列和第 " +
                              std::to_string(columns.currentColumn) + " 列都是数字的行）");
    if (trace.t.size() < kMinTraceSamples)
        refuse(source, trace.lastLine,
               "只有 " + std::to_string(trace.t.size()) + " 个数据点，至少需要 " + std::to_string(kMinTraceSamples) +
                   " 个");
    return trace;
}

Trace readTraceFile(const std::string& path, const TraceColumns& columns)
{
    // One byte past the limit is read so that a file over it can be told apart from one exactly at
    // it.
    const std::string content = readRegularFile(path, kMaxTraceBytes + 1, "波形文件");
    const std::string source = "波形文件“" + escapeControls(path) + "”";
    if (content.size() > kMaxTraceBytes)
        throw RuntimeError(ErrorKind::File, source + "超过 " + std::to_string(kMaxTraceBytes / (1024 * 1024)) + " MiB");
    return readTrace(content, columns, source);
}

} // namespace quarvel
