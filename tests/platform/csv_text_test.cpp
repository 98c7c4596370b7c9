#include "platform/csv_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quarvel {
namespace {

// Every CSV the program writes (sweeps, the sweep window's table, the curves)
// quotes its fields by this one rule.
TEST(CsvField, QuotesWhatWouldSplitAFieldOrALine)
{
    struct Row {
        const char* name;
        std::string text;
        std::string field;
    };
    const Row rows[] = {
        {"empty", "", ""},
        {"number", "1.5E-05", "1.5E-05"},
        {"blanks and tabs stay bare", " a\tb ", " a\tb "},
        {"Chinese text", "电容器电压（v）", "电容器电压（v）"},
        {"comma", "1,5", "\"1,5\""},
        {"quote doubled", "say \"hi\"", "\"say \"\"hi\"\"\""},
        {"lone quote", "\"", "\"\"\"\""},
        {"line feed", "a\nb", "\"a\nb\""},
        {"carriage return", "a\rb", "\"a\rb\""},
        {"carriage return alone", "\r", "\"\r\""},
        {"Windows line end", "a\r\n", "\"a\r\n\""},
        {"all at once", ",\"\r\n", "\",\"\"\r\n\""},
        {"embedded NUL is no separator", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Row& row : rows)
        EXPECT_EQ(csvField(row.text), row.field) << row.name;
}

} // namespace
} // namespace quarvel
