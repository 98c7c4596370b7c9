// The measured-trace reader: the sample traces, the layouts and artefacts
// scopes write (each beside a plain twin it must read alike), the units a
// header names, and what it refuses, with messages of a readable length.

#include "studies/trace_file.h"

#include "platform/runtime_error.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace quarvel {
namespace {

std::string tracePath(const std::string& name)
{
    return std::string(QUARVEL_TRACES) + "/" + name;
}

// A fixture of tests/data/traces/forms.
std::string formPath(const std::string& name)
{
    return tracePath("forms/" + name);
}

// The message of the File error reading throws, or "" (and a failure) when none.
std::string refusalOf(const std::function<void()>& read)
{
    try {
        read();
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::File) << error.message();
        return error.message();
    }
    ADD_FAILURE() << "no error";
    return "";
}

// ---------------------------------------------------------------- the samples

struct SampleTraceCase {
    const char* name;
    const char* file;
    TraceColumns columns;
    std::size_t samples;
    std::size_t firstLine;
    double firstT, firstI, lastT, lastI;
    const char* unit;    // the time unit the file names, or "s" by default
    TimeUnitSource source; // where the unit comes from when none is given
};

class SampleTraces : public ::testing::TestWithParam<SampleTraceCase> {};

TEST_P(SampleTraces, ReadWithTheirUnits)
{
    const SampleTraceCase& c = GetParam();
    const Trace trace = readTraceFile(tracePath(c.file), c.columns);
    ASSERT_EQ(trace.t.size(), c.samples);
    EXPECT_EQ(trace.I.size(), c.samples);
    EXPECT_EQ(trace.clipped, std::vector<unsigned char>(c.samples, 0));
    EXPECT_EQ(trace.firstLine, c.firstLine);
    EXPECT_DOUBLE_EQ(trace.t.front(), c.firstT);
    EXPECT_DOUBLE_EQ(trace.I.front(), c.firstI);
    EXPECT_DOUBLE_EQ(trace.t.back(), c.lastT);
    EXPECT_DOUBLE_EQ(trace.I.back(), c.lastI);
    EXPECT_EQ(trace.timeUnitSource, TimeUnitSource::Given);
}

// Without a unit given, each reads in the unit its header names, to the same
// times as with the unit given.
TEST_P(SampleTraces, NameTheirOwnTimeUnit)
{
    const SampleTraceCase& c = GetParam();
    TraceColumns columns = c.columns;
    columns.secondsPerTimeUnit = 0.0;
    const Trace detected = readTraceFile(tracePath(c.file), columns);
    EXPECT_EQ(detected.t, readTraceFile(tracePath(c.file), c.columns).t);
    EXPECT_EQ(detected.timeUnit, c.unit);
    EXPECT_EQ(detected.timeUnitSource, c.source);
}

INSTANTIATE_TEST_SUITE_P(
    TraceFile, SampleTraces,
    ::testing::Values(
        // Two header lines and a units line ("second,Volt") before the data; volts of a 0.1 mV/A shunt.
        SampleTraceCase{"ShuntTwoHeaders", "shunt-two-headers.csv", {1, 2, 1.0, 10000.0}, 1926, 3, 0.0,
                        -1.255483e-02 * 10000.0, 1.925010e-03, 3.453067e-02 * 10000.0, "s", TimeUnitSource::Header},
        // The scope's settings in columns 1 and 2 beside the data in 4 and 5; a 1 mV/A coil.
        SampleTraceCase{"RogowskiFiveColumns", "rogowski-five-columns.csv", {4, 5, 1.0, 1000.0}, 1834, 1, 0.0,
                        3.66669e-01 * 1000.0, 1.924010e-03, -8.02809e-01 * 1000.0, "s", TimeUnitSource::Default},
        // Comments ("# time(us) current(A)"), blanks between the columns, time in µs.
        SampleTraceCase{"AmperesMicroseconds", "amperes-microseconds.txt", {1, 2, 1e-6, 1.0}, 1989, 3, 0.0, -697.6,
                        1927.58 * 1e-6, -1445.218, "us", TimeUnitSource::Header}),
    [](const auto& info) { return std::string(info.param.name); });

// The columns' one check, as the window and the command line word it.
TEST(TraceFile, ColumnsAreCheckedInTheReadersWords)
{
    const TraceColumnNames options{"--time-column", "--current-column"};
    const struct {
        std::size_t time, current;
        std::optional<std::string> window, commandLine;
    } rows[] = {
        {1, 2, std::nullopt, std::nullopt},
        {kMaxTraceColumn, 1, std::nullopt, std::nullopt},
        {3, 3, "时间列和电流列不能是同一列", "--time-column 和 --current-column 不能是同一列"},
        {0, 2, "时间列应当是 1 到 1000 之间的整数", "--time-column 应当是 1 到 1000 之间的整数"},
        {1, kMaxTraceColumn + 1, "电流列应当是 1 到 1000 之间的整数", "--current-column 应当是 1 到 1000 之间的整数"},
    };
    for (const auto& row : rows) {
        TraceColumns columns;
        columns.timeColumn = row.time;
        columns.currentColumn = row.current;
        EXPECT_EQ(traceColumnsProblem(columns), row.window) << row.time << ' ' << row.current;
        EXPECT_EQ(traceColumnsProblem(columns, options), row.commandLine) << row.time << ' ' << row.current;
    }
    // The reader itself refuses a column that is none, rather than read before the first.
    TraceColumns none;
    none.timeColumn = 0;
    try {
        (void)readTrace("0,1\n1,2\n", none, "波形");
        ADD_FAILURE() << "column 0 read";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::InvalidArgument);
    }
}

TEST(TraceFile, FieldsSplitAsScopesWriteThem)
{
    using Fields = std::vector<std::string_view>;
    EXPECT_EQ(traceFields(",,,2.5e-06,7.3e-01\r"), (Fields{"", "", "", "2.5e-06", "7.3e-01"}));
    EXPECT_EQ(traceFields("1e-6; 2.5 ;3"), (Fields{"1e-6", "2.5", "3"}));
    EXPECT_EQ(traceFields("   0.97\t -355.2  # a note"), (Fields{"0.97", "-355.2"}));
    EXPECT_EQ(traceFields("# time(us) current(A)"), Fields{});
    // Decimal commas: at ';', or at blanks when every comma stands between digits.
    EXPECT_EQ(traceFields("-2,000000E-04;-1,025078E+02"), (Fields{"-2,000000E-04", "-1,025078E+02"}));
    EXPECT_EQ(traceFields("-0,000200000\t-186,167"), (Fields{"-0,000200000", "-186,167"}));
    EXPECT_EQ(traceFields("1,5 2,3"), (Fields{"1,5", "2,3"}));
    // Commas between columns, with blanks or words about.
    EXPECT_EQ(traceFields("0,1"), (Fields{"0", "1"}));
    EXPECT_EQ(traceFields("0, 1"), (Fields{"0", "1"}));
    EXPECT_EQ(traceFields("Vertical Scale,5"), (Fields{"Vertical Scale", "5"}));
    EXPECT_EQ(traceFields("0.5, 1,5"), (Fields{"0.5", "1", "5"}));
}

// ---------------------------------------------------------------- layouts and twins

struct TwinCase {
    const char* name;
    const char* file;
    const char* twin;                 // the same samples written plainly
    const char* layout;               // what the reader tells of the file's layout
    std::vector<std::size_t> clipped; // the samples marked over the range, in both
};

class TraceTwins : public ::testing::TestWithParam<TwinCase> {};

// Each form reads, with nothing given but the columns, to exactly the times
// and currents of its plain twin.
TEST_P(TraceTwins, ReadAsTheirPlainTwin)
{
    const TwinCase& c = GetParam();
    const Trace trace = readTraceFile(formPath(c.file), TraceColumns{});
    const Trace twin = readTraceFile(formPath(c.twin), TraceColumns{});
    ASSERT_EQ(trace.t.size(), twin.t.size());
    EXPECT_EQ(trace.t, twin.t);
    EXPECT_EQ(trace.I, twin.I);
    std::vector<unsigned char> clipped(trace.t.size(), 0);
    for (const std::size_t i : c.clipped)
        clipped[i] = 1;
    EXPECT_EQ(trace.clipped, clipped);
    EXPECT_EQ(twin.clipped, clipped);
    EXPECT_EQ(trace.clippedCount, c.clipped.size());
    EXPECT_EQ(trace.layout, c.layout);
}

const std::vector<std::size_t> kClippedPulse{4, 5, 6, 7, 13, 14, 15, 16};

INSTANTIATE_TEST_SUITE_P(
    TraceFile, TraceTwins,
    ::testing::Values(
        // index × increment from the header's start: 0.5, 1 and 2 µs a sample.
        TwinCase{"Rigol0_5us", "rigol-0.5us.csv", "rigol-0.5us-plain.csv", "Rigol（序号 × 增量）", {}},
        TwinCase{"Rigol1us", "rigol-1us.csv", "rigol-1us-plain.csv", "Rigol（序号 × 增量）", {}},
        TwinCase{"Rigol2us", "rigol-2us.csv", "rigol-2us-plain.csv", "Rigol（序号 × 增量）", {}},
        TwinCase{"DecimalCommaSemicolon", "decimal-comma-semicolon.csv", "pulse.csv", "小数逗号，分号分隔", {}},
        TwinCase{"DecimalCommaTab", "decimal-comma-tab.txt", "pulse.csv", "小数逗号，制表符分隔", {}},
        TwinCase{"DecimalCommaBlanks", "decimal-comma-blanks.txt", "pulse.csv", "小数逗号，空白分隔", {}},
        // Whole µs and volts below 1: once read as a current of 0 throughout.
        TwinCase{"DecimalCommaWholeTime", "decimal-comma-whole-time.csv", "decimal-comma-whole-time-plain.csv",
                 "小数逗号，分号分隔", {}},
        TwinCase{"Utf16LittleEndian", "pulse-utf16le.csv", "pulse.csv", "逗号分隔，UTF-16（小端）", {}},
        TwinCase{"Utf16BigEndian", "pulse-utf16be.csv", "pulse.csv", "逗号分隔，UTF-16（大端）", {}},
        TwinCase{"Utf8ByteOrderMark", "pulse-utf8-bom.csv", "pulse.csv", "逗号分隔", {}},
        // "inf", "+inf", "∞", "-inf", "-∞", "-INF" take the largest value of
        // their sign; with the values repeated beside them, all are clipped.
        TwinCase{"ClippedInfinities", "clipped-inf.csv", "clipped-runs.csv", "逗号分隔", kClippedPulse},
        TwinCase{"ClippedOverRangeCode", "clipped-over-range.csv", "clipped-runs.csv", "逗号分隔", kClippedPulse}),
    [](const auto& info) { return std::string(info.param.name); });

// Little-endian UTF-16 without a byte-order mark, and lines ending in a lone
// CR, as older programs save them.
TEST(TraceFile, ReadsUtf16WithoutAMarkAndCarriageReturnLines)
{
    const std::string plain = support::contentOf(formPath("pulse.csv"));
    const Trace twin = readTrace(plain, TraceColumns{}, "twin");

    std::string utf16;
    for (const char c : plain)
        utf16 += std::string{c, '\0'};
    const Trace wide = readTrace(utf16, TraceColumns{}, "utf16");
    EXPECT_EQ(wide.t, twin.t);
    EXPECT_EQ(wide.I, twin.I);
    EXPECT_EQ(wide.layout, "逗号分隔，UTF-16（小端，无字节顺序标记）");
    EXPECT_EQ(traceText(utf16), plain);

    std::string returns = plain;
    std::replace(returns.begin(), returns.end(), '\n', '\r');
    const Trace old = readTrace(returns, TraceColumns{}, "cr");
    EXPECT_EQ(old.t, twin.t);
    EXPECT_EQ(old.I, twin.I);
    EXPECT_EQ(old.firstLine, twin.firstLine);
    EXPECT_EQ(old.lastLine, twin.lastLine);
}

// What the reader found, as the command line and the window show it.
TEST(TraceFile, SummaryTellsWhatWasFound)
{
    EXPECT_EQ(traceSummary(readTraceFile(formPath("rigol-1us.csv"), TraceColumns{})),
              (std::vector<std::string>{"20 个采样（第 3 至 22 行），Rigol（序号 × 增量），时间单位 s（表头第 2 "
                                        "行），电流列单位 V（表头，未换算）"}));
    EXPECT_EQ(traceSummary(readTraceFile(formPath("clipped-inf.csv"), TraceColumns{1, 2, 1e-6, 1.0})),
              (std::vector<std::string>{"20 个采样（第 2 至 21 行），逗号分隔，时间单位 us（给定），"
                                        "电流列单位 V（表头，未换算）",
                                        "8 个采样超出量程（已削顶），不参与拟合"}));
    EXPECT_EQ(traceSummary(readTraceFile(formPath("decimal-comma-tab.txt"), TraceColumns{})),
              (std::vector<std::string>{"20 个采样（第 2 至 21 行），小数逗号，制表符分隔，时间单位 s（未写明，按秒）"}));
}

// ---------------------------------------------------------------- header units

struct HeaderUnitCase {
    const char* name;
    const char* header; // the lines before the data
    char separator;     // between a data row's two numbers
    double seconds;     // the unit named
    const char* unit;
    std::size_t line;        // the line naming it
    const char* currentUnit; // the current's unit named, or ""
};

class HeaderUnits : public ::testing::TestWithParam<HeaderUnitCase> {};

std::string withRows(const HeaderUnitCase& c)
{
    std::string text = c.header;
    for (int k = 0; k < 12; ++k)
        text += std::to_string(k) + c.separator + std::to_string(k * k + 1) + "\n";
    return text;
}

// Read in the unit the header names; a unit given wins, with a note when the
// two differ.
TEST_P(HeaderUnits, AreUsedUnlessAUnitIsGiven)
{
    const HeaderUnitCase& c = GetParam();
    const std::string text = withRows(c);
    const Trace trace = readTrace(text, TraceColumns{}, "t");
    ASSERT_EQ(trace.t.size(), 12u);
    for (std::size_t k = 0; k < 12; ++k)
        EXPECT_EQ(trace.t[k], double(k) * c.seconds) << k;
    EXPECT_EQ(trace.timeUnit, c.unit);
    EXPECT_EQ(trace.timeUnitSource, TimeUnitSource::Header);
    EXPECT_EQ(trace.timeUnitLine, c.line);
    EXPECT_EQ(trace.currentUnit, c.currentUnit);
    EXPECT_TRUE(trace.notes.empty());

    const Trace given = readTrace(text, TraceColumns{1, 2, 1e-9, 1.0}, "t");
    EXPECT_EQ(given.t[3], 3.0 * 1e-9);
    EXPECT_EQ(given.timeUnitSource, TimeUnitSource::Given);
    EXPECT_EQ(given.notes, std::vector<std::string>{"按给定的时间单位 ns 读取，而表头（第 " + std::to_string(c.line) +
                                                    " 行）写的是 " + c.unit});
    EXPECT_TRUE(readTrace(text, TraceColumns{1, 2, c.seconds, 1.0}, "t").notes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    TraceFile, HeaderUnits,
    ::testing::Values(HeaderUnitCase{"InBrackets", "Time (ms),Current (A)\n", ',', 1e-3, "ms", 1, "A"},
                      HeaderUnitCase{"InSquareBrackets", "Zeit [µs];Strom [kA]\n", ';', 1e-6, "us", 1, "kA"},
                      HeaderUnitCase{"UnitsRow", "Time,Channel A\n(ms),(mV)\n\n", ',', 1e-3, "ms", 2, "mV"},
                      HeaderUnitCase{"Comment", "# shot 3\n# time(us) current(A)\n", ' ', 1e-6, "us", 2, "A"},
                      HeaderUnitCase{"Words", "x-axis,1\nsecond,Volt\n", ',', 1.0, "s", 2, "V"},
                      HeaderUnitCase{"BlankSeparated", "Time (us)\tCurrent (A)\n", '\t', 1e-6, "us", 1, "A"},
                      HeaderUnitCase{"Slash", "t/ms;U/V\n", ';', 1e-3, "ms", 1, "V"},
                      HeaderUnitCase{"Chinese", "时间（毫秒）,电流（A）\n", ',', 1e-3, "ms", 1, "A"}),
    [](const auto& info) { return std::string(info.param.name); });

// Units the header names twice, differently: the line nearest the data wins, noted.
TEST(TraceFile, DisagreeingHeaderUnitsAreNoted)
{
    const Trace trace = readTrace("# time(ms)\nTime (us),I\n" + std::string("0,1\n1,2\n2,3\n3,4\n4,5\n5,6\n6,7\n7,8\n8,9\n9,8\n"),
                                  TraceColumns{}, "t");
    EXPECT_EQ(trace.timeUnit, "us");
    EXPECT_EQ(trace.notes,
              std::vector<std::string>{"表头的时间单位不一致（第 1 行为 ms），按最靠近数据的第 2 行的 us 读取"});
}

// ---------------------------------------------------------------- clipped samples

// Clipped samples stay in the trace; only when fewer than the minimum are
// left unclipped is the trace refused, saying why.
TEST(TraceFile, ClippedSamplesAreKeptAndCounted)
{
    // 1 to 10 over and over, infinite at 14 to 17, and 10 twice at the end.
    std::string text = "t,I\n";
    for (int k = 0; k < 30; ++k)
        text += std::to_string(k) + "," +
                (k >= 14 && k < 18 ? std::string("∞") : std::to_string(k == 28 ? 10 : k % 10 + 1)) + "\n";
    const Trace trace = readTrace(text, TraceColumns{}, "t");
    ASSERT_EQ(trace.t.size(), 30u);
    for (int k = 14; k < 18; ++k) {
        EXPECT_EQ(trace.clipped[k], 1);
        EXPECT_EQ(trace.I[k], 10.0); // the largest value of the trace, for drawing
    }
    // Once a run has shown the limit, every sample at it is clipped.
    EXPECT_EQ(trace.clipped[9], 1);
    EXPECT_EQ(trace.clipped[28], 1);
    EXPECT_EQ(trace.clipped[29], 1);
    EXPECT_EQ(trace.clippedCount, 8u);

    // Equal values at the largest value, but never three in a row: not clipped.
    std::string peaks = "t,I\n";
    for (int k = 0; k < 30; ++k)
        peaks += std::to_string(k) + "," + std::to_string(k % 10 == 9 || k % 10 == 8 ? 10 : k % 10 + 1) + "\n";
    EXPECT_EQ(readTrace(peaks, TraceColumns{}, "t").clippedCount, 0u);

    // A current that never changes is a constant, not a scope at its limit.
    std::string constant = "t,I\n";
    for (int k = 0; k < 30; ++k)
        constant += std::to_string(k) + ",7\n";
    EXPECT_EQ(readTrace(constant, TraceColumns{}, "t").clippedCount, 0u);

    // 5 to 1, then only infinities, which take the 5 (so it is at the limit
    // too); the scale turns them round.
    std::string mostlyOver = "t,I\n";
    for (int k = 0; k < 14; ++k)
        mostlyOver += std::to_string(k) + "," + (k < 5 ? std::to_string(k - 5) : std::string("-inf")) + "\n";
    EXPECT_NE(refusalOf([&] { readTrace(mostlyOver, TraceColumns{1, 2, 1.0, -1.0}, "波形文件“x”"); })
                  .find("只有 4 个数据点未超出量程（另有 10 个已削顶），至少需要 10 个"),
              std::string::npos);
}

// ---------------------------------------------------------------- refusals

struct BadTraceCase {
    const char* name;
    std::string content;
    const char* message; // a part of the error's message
};

class BadTraces : public ::testing::TestWithParam<BadTraceCase> {};

std::string rows(int from, int to, int step = 1)
{
    std::string text;
    for (int i = from; i != to; i += step)
        text += std::to_string(i) + "," + std::to_string(i * i) + "\n";
    return text;
}

TEST_P(BadTraces, AreFileErrorsNamingTheLine)
{
    const BadTraceCase& c = GetParam();
    const std::string message = refusalOf([&] { readTrace(c.content, TraceColumns{}, "波形文件“x”"); });
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
}

std::string formContent(const char* name)
{
    return support::contentOf(formPath(name));
}

INSTANTIATE_TEST_SUITE_P(
    TraceFile, BadTraces,
    ::testing::Values(
        BadTraceCase{"Empty", "", "没有数据行"}, BadTraceCase{"NoNumbers", "time,current\ns,A\n", "没有数据行"},
        BadTraceCase{"OneColumn", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n", "没有数据行"},
        BadTraceCase{"TimesDecreasing", "t,I\n" + rows(0, 5) + "3,1\n" + rows(10, 20),
                     "第 7 行：时间没有比上一个数据行增加（上一个数据行为第 6 行）"},
        BadTraceCase{"NaN", "t,I\n" + rows(0, 5) + "5,NaN\n" + rows(10, 20),
                     "第 7 行：数值不是有限的数（电流为 NaN，这个采样没有值）：“5,NaN”"},
        BadTraceCase{"InfiniteTime", "t I\n" + rows(0, 3) + "-inf 2\n", "第 5 行：数值不是有限的数（时间）：“-inf 2”"},
        BadTraceCase{"InfinityTime", "t,I\n" + rows(0, 3) + "∞,2\n" + rows(4, 20), "第 5 行：数值不是有限的数"},
        BadTraceCase{"TooFewPoints", "#\n" + rows(0, 5), "只有 5 个"},
        BadTraceCase{"NaNInd", formContent("nan-ind.csv"),
                     "第 11 行：数值不是有限的数（电流为 NaN，这个采样没有值）：“5.000000E-06,-nan(ind)”；请删去这一行"},
        BadTraceCase{"BeyondDouble", formContent("overflow-1e400.csv"),
                     "第 11 行：电流超出了双精度数的范围：“5.000000E-06,1e400”"},
        BadTraceCase{"TimeBeyondDouble", "t,I\n" + rows(0, 3) + "1e999,2\n" + rows(4, 20),
                     "第 5 行：时间超出了双精度数的范围：“1e999,2”"},
        BadTraceCase{"AllZero", formContent("all-zero.csv"),
                     "波形文件“x”：电流（第 2 列）全为 0，没有可拟合的电流；请检查所选的电流列"},
        BadTraceCase{"Reversed", formContent("reversed.csv"),
                     "电流的方向反了：绝对值最大的电流是负的（-3.900 A），正向最大只有它的 7.7 %："
                     "电流探头或分流器可能接反了；请把电流系数取反（--current-scale -1）"},
        BadTraceCase{"AllNegative", "t,I\n0,-1\n1,-3\n2,-8\n3,-9\n4,-7\n5,-6\n6,-4\n7,-3\n8,-2\n9,-1\n",
                     "电流的方向反了：绝对值最大的电流是负的（-9.000 A），没有正向的电流"},
        BadTraceCase{"CommaBoth", formContent("comma-both.csv"),
                     "第 2 行：用逗号分开后有 3 列（“-4,0,0020”），比表头（第 1 行）的 2 列多，且都是整数："
                     "逗号似乎既作小数点又作分隔符"},
        BadTraceCase{"CommaBothZero", "0,0,25\n1,0,5\n2,0,75\n3,0,5\n4,0,25\n5,0,1\n6,0,5\n7,0,5\n8,0,5\n9,0,5\n",
                     "全为 0，没有可拟合的电流；请检查所选的电流列。若文件用逗号作小数点"},
        BadTraceCase{"MixedDecimalMarks", "t;I\n0;1\n0.5;1,5\n", "第 3 行：一个数用小数逗号、另一个用小数点，无法确定逗号的意思：“0.5;1,5”"},
        BadTraceCase{"RigolIncrementNotPositive", "X,CH1,Start,Increment,\nSequence,VOLT,-1e-3,0\n" + rows(0, 20),
                     "第 2 行：Rigol 表头的增量不是正数：“Sequence,VOLT,-1e-3,0”"}),
    [](const auto& info) { return std::string(info.param.name); });

// A bad field in a line of a megabyte is quoted by a short excerpt around it.
TEST(TraceFile, ALongBadLineGivesAShortMessage)
{
    std::string line = "0.5,nan";
    while (line.size() < 1'360'000)
        line += ",1.25e-03";
    const std::string message =
        refusalOf([&] { readTrace("t,I\n" + rows(0, 3) + line + "\n" + rows(4, 20), TraceColumns{}, "波形文件“x”"); });
    EXPECT_LT(message.size(), 400u) << message.substr(0, 400);
    EXPECT_NE(message.find("第 5 行：数值不是有限的数（电流为 NaN，这个采样没有值）：“0.5,nan,1.25e-03,"), std::string::npos)
        << message.substr(0, 400);
    EXPECT_NE(message.find("…”"), std::string::npos);
}

TEST(TraceFile, OnlyRegularFilesAreRead)
{
    support::ScratchDir scratch;
    EXPECT_THROW(readTraceFile(scratch.path().string(), TraceColumns{}), RuntimeError);
    EXPECT_THROW(readTraceFile(scratch / "missing.csv", TraceColumns{}), RuntimeError);
}

// A file over the bound is refused with a way to thin it (a sparse file, so
// that nothing large is written).
TEST(TraceFile, ALargeFileIsRefusedWithAWayToThinIt)
{
    support::ScratchDir scratch;
    const std::string path = scratch / "long.csv";
    support::writeContent(path, "t,I\n");
    ASSERT_EQ(::truncate(path.c_str(), off_t(2 * kMaxTraceBytes + 1)), 0);
    EXPECT_EQ(refusalOf([&] { readTraceFile(path, TraceColumns{}); }),
              "文件错误：波形文件“" + path +
                  "”有 129 MiB，超过 64 MiB：请在示波器上少存一些点，或每 3 行只留一行，"
                  "如 awk 'NR <= 30 || NR % 3 == 0' 原文件 > 新文件（前 30 行的表头照留）");
}

} // namespace
} // namespace quarvel
