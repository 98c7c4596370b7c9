/*
 * Tests writing and reading design files. writeDesign puts each parameter's label as a comment
 * above a line of the form name = text, keeping the text exactly as typed, and readDesign returns
 * one optional text per parameter. Reading accepts partial files, comments, CRLF line ends, a
 * byte-order mark and labels in place of option names. It refuses bad lines, repeated names, texts
 * that are not numbers, input that is not UTF-8 and files over the size limit, with messages that
 * name the source and the line.
 */
#include "core/design_file.h"
#include "platform/runtime_error.h"

#include "support/runtime_errors.h"

#include <gtest/gtest.h>

#include <string>

namespace quarvel {
namespace {

std::array<std::string, 13> defaultTexts()
{
    std::array<std::string, 13> texts;
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = launcherParamTable[i].defaultText;
    return texts;
}

TEST(DesignFile, WritesOneLinePerParameterAndReadsBackEveryCharacter)
{
    std::array<std::string, 13> texts = defaultTexts();
    // Texts with blanks, an upper-case exponent or a leading dot are written exactly as given, not
    // reformatted.
    texts[0] = " 0.45 ";  // blanks kept
    texts[12] = "1E+1";
    texts[8] = ".5e4";
    const std::string written = writeDesign(texts);
    EXPECT_NE(written.find("inductance-gradient =  0.45 \n"), std::string::npos);
    EXPECT_NE(written.find("time-step = 1E+1\n"), std::string::npos);
    EXPECT_EQ(written.front(), '#');

    // Every text must come back character for character, blanks included.
    const DesignTexts read = readDesign(written, "f");
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(read[i], texts[i]) << launcherParamTable[i].option;
}

TEST(DesignFile, PartialDesignsCommentsAndLineEnds)
{
    // A byte-order mark, CRLF and bare LF endings, blank lines, no blanks around '=', trailing and
    // indented comments, and a last line with no newline.
    const DesignTexts read = readDesign("\xEF\xBB\xBF# a note\r\n"
                                       "\r\n"
                                       "  charge-voltage=450   # more volts\r\n"
                                       "rail-length = 500\n"
                                       "\t# indented note\n"
                                       "capacitance =2e4",
                                       "f");
    EXPECT_EQ(read[7], "450");
    EXPECT_EQ(read[9], "500");
    EXPECT_EQ(read[8], "2e4");
    // Parameters the file does not name stay absent, not defaulted.
    EXPECT_EQ(std::count_if(read.begin(), read.end(), [](const auto& t) { return t.has_value(); }), 3);
}

struct BadDesign {
    const char* name;
    std::string content;
    ErrorKind kind;
    std::string message;
};

void PrintTo(const BadDesign& bad, std::ostream* out)
{
    *out << bad.name;
}

class DesignFileRefuses : public testing::TestWithParam<BadDesign> {};

TEST_P(DesignFileRefuses, NamingTheLine)
{
    // The check compares both the kind and the whole message text.
    EXPECT_RUNTIME_ERROR(GetParam().kind, GetParam().message, readDesign(GetParam().content, "设计文件“a.quarvel”"));
}

INSTANTIATE_TEST_SUITE_P(
    WindowRegistry, DesignFileRefuses,
    testing::Values(
        BadDesign{"UnknownName", "charge-voltage = 1\nmass = 2\n", ErrorKind::InvalidArgument,
                  "无效的过程调用或参数：设计文件“a.quarvel”第 2 行：未知的参数名“mass”"},
        BadDesign{"RepeatedName", "rail-length = 1\n# x\nrail-length = 2\n", ErrorKind::InvalidArgument,
                  "无效的过程调用或参数：设计文件“a.quarvel”第 3 行：参数“rail-length”重复出现"},
        BadDesign{"NotNameEqualsText", "rail-length 300\n", ErrorKind::InvalidArgument,
                  "无效的过程调用或参数：设计文件“a.quarvel”第 1 行：应当写作“参数名 = 文本”"},
        BadDesign{"TextNotANumber", "\ntime-step = ten\n", ErrorKind::TypeMismatch,
                  "类型不匹配：设计文件“a.quarvel”第 2 行：参数“time-step”的文本“ten”不是可用的数字"},
        BadDesign{"EmptyText", "time-step =\n", ErrorKind::TypeMismatch,
                  "类型不匹配：设计文件“a.quarvel”第 1 行：参数“time-step”的文本“”不是可用的数字"},
        BadDesign{"NumberBeyondADouble", "capacitance = 1e999\n", ErrorKind::Overflow,
                  "溢出：设计文件“a.quarvel”第 1 行：参数“capacitance”的文本“1e999”不是可用的数字"},
        BadDesign{"NotUtf8", "rail-length = 3\xff\n", ErrorKind::File,
                  "文件错误：设计文件“a.quarvel”：不是 UTF-8 文本，不是设计文件"},
        BadDesign{"CutShortSequence", "rail-length = 3\n\xe4\xb8", ErrorKind::File,
                  "文件错误：设计文件“a.quarvel”：不是 UTF-8 文本，不是设计文件"},
        BadDesign{"NulCharacter", std::string("rail-length = 3\n\0", 17), ErrorKind::File,
                  "文件错误：设计文件“a.quarvel”：不是 UTF-8 文本，不是设计文件"},
        // A long text is quoted by a short excerpt.
        BadDesign{"LongName", std::string(60000, 'm') + " = 1\n", ErrorKind::InvalidArgument,
                  "无效的过程调用或参数：设计文件“a.quarvel”第 1 行：未知的参数名“" + std::string(80, 'm') + "…”"},
        BadDesign{"LongText", "time-step = 1" + std::string(60000, 'x') + "\n", ErrorKind::TypeMismatch,
                  "类型不匹配：设计文件“a.quarvel”第 1 行：参数“time-step”的文本“1" + std::string(79, 'x') +
                      "…”不是可用的数字"},
        BadDesign{"TooLarge", std::string(kMaxDesignBytes + 1, '#'), ErrorKind::File,
                  "文件错误：设计文件“a.quarvel”：大于 64 KiB，不是设计文件"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DesignFile, WritesEachLabelAsACommentAboveItsName)
{
    const std::string written = writeDesign(defaultTexts());
    // Labels are written exactly as the table holds them, with full-width brackets for one
    // parameter and ASCII brackets for another.
    EXPECT_NE(written.find("\n# 电容器电压（v）\ncharge-voltage = 310\n"), std::string::npos);
    EXPECT_NE(written.find("\n# 最大电感(uH)\nmax-inductance = 0.8\n"), std::string::npos);
}

TEST(DesignFile, NamesAParameterByItsLabel)
{
    struct Case {
        const char* line;
        std::size_t index;
    };
    // The unit can be left out, bracketed in ASCII or full-width form, and padded with blanks, and
    // each form still names the same parameter.
    const Case cases[] = {
        {"电容器电压（v） = 400", 7},  // the label as the window shows it
        {"电容器电压 = 400", 7},       // without its unit
        {"电容器电压(v) = 400", 7},    // ASCII brackets
        {"  电容器电压 （ v ）=400", 7}, // blanks around the unit
        {"最大电感(uH) = 400", 6},     // a label written with ASCII brackets
        {"最大电感（uH） = 400", 6},
        {"轨道长度 = 400", 9},
    };
    for (const Case& c : cases) {
        const DesignTexts read = readDesign(c.line, "f");
        EXPECT_EQ(read[c.index], "400") << c.line;
        EXPECT_EQ(std::count_if(read.begin(), read.end(), [](const auto& t) { return t.has_value(); }), 1) << c.line;
    }
    // A label with the wrong unit names nothing; a label and its option name are one parameter.
    EXPECT_RUNTIME_ERROR(ErrorKind::InvalidArgument, "无效的过程调用或参数：f第 1 行：未知的参数名“电容器电压（kV）”",
                         readDesign("电容器电压（kV） = 0.4", "f"));
    // A label and an option name for the same parameter count as a repeat, and the message quotes
    // the label as written on the second line.
    EXPECT_RUNTIME_ERROR(ErrorKind::InvalidArgument, "无效的过程调用或参数：f第 2 行：参数“电容器电压”重复出现",
                         readDesign("charge-voltage = 1\n电容器电压 = 2", "f"));
}

TEST(DesignFile, ChineseCommentsAreText)
{
    // Full-width punctuation inside a comment line is skipped along with the rest of the comment.
    EXPECT_EQ(readDesign("# 电感梯度，见计算器\ninductance-gradient = 0.6\n", "f")[0], "0.6");
}

} // namespace
} // namespace quarvel
