/*
 * Reads an oscilloscope's exported current trace, a column of times and a column of currents, into
 * a Trace, from bytes in UTF-8 or UTF-16. decode turns the bytes into UTF-8 text, nextLine cuts it
 * into lines, splitRow guesses each line's separator and whether its commas are decimal points,
 * and readField classifies each chosen field. TraceReader walks the lines once: lines before the
 * first data row are headers that may name units or hold a Rigol start and increment, the first
 * data row settles the time unit and the layout, and every later data row becomes a sample. finish
 * then marks clipped samples and refuses traces that cannot be fitted, each refusal a RuntimeError
 * of kind File naming the source and, where it has one, the line.
 */
#include "studies/trace_file.h"

#include "core/launcher_params.h"
#include "platform/file_io.h"
#include "platform/number_text.h"
#include "platform/runtime_error.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>

namespace quarvel {

namespace {

[[noreturn]] void refuse(const std::string& source, std::size_t line, const std::string& problem)
{
    const std::string where = line ? "第 " + std::to_string(line) + " 行" : std::string();
    throw RuntimeError(ErrorKind::File, source + where + "：" + problem);
}

// ---------------------------------------------------------------- text

char lowerAscii(char c)
{
    // Lowers ASCII letters only: every byte of a multibyte UTF-8 character is 0x80 or above and
    // passes unchanged, so Chinese or other non-ASCII names still compare exactly.
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

// Serves prefixes such as "1.#inf", after which a scope may write more characters.
bool startsIgnoringCase(std::string_view text, std::string_view start)
{
    return text.size() >= start.size() && sameIgnoringCase(text.substr(0, start.size()), start);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Picks 1 to 4 bytes by the code point's range; for example U+00E9 is below 0x800 and becomes
// 0xC0|(0xE9>>6) = 0xC3 then 0x80|(0xE9&0x3F) = 0xA9.
void appendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// UTF-16 bytes as UTF-8; a lone surrogate or an odd last byte becomes U+FFFD.
std::string fromUtf16(std::string_view bytes, bool bigEndian)
{
    // The 16-bit unit starting at byte i in the chosen order: bytes 0x41 0x00 read little-endian
    // give 0x0041.
    const auto unitAt = [bytes, bigEndian](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return char32_t(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    // Steps over whole pairs only; an odd last byte is left for the check after the loop.
    for (; i + 1 < bytes.size(); i += 2) {
        const char32_t unit = unitAt(i);
        // A high surrogate with a whole unit after it is joined to that unit when the unit is a
        // low surrogate: D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
            const char32_t low = unitAt(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                // With the loop's own step this skips both units of the pair.
                i += 2;
                continue;
            }
        }
        // Any surrogate still here is lone: a low one, or a high one not followed by a low one.
        appendUtf8(out, unit >= 0xD800 && unit < 0xE000 ? char32_t(0xFFFD) : unit);
    }
    // The loop ends at size − 1 when the byte count is odd, leaving that byte.
    if (i < bytes.size())
        appendUtf8(out, 0xFFFD);
    return out;
}

// A file's text as UTF-8, and what its encoding was when not plain UTF-8.
struct DecodedText {
    // text views converted after a UTF-16 conversion, and otherwise views the caller's content, so
    // it is only good while that content lives.
    std::string converted; // the text when converted
    std::string_view text;
    std::string encoding; // "UTF-16（小端）" …, or empty
};

// A UTF-8 byte-order mark is dropped and the rest kept as is; FF FE and FE FF mark little- and
// big-endian UTF-16. Without a mark, four bytes in the pattern of two ASCII characters of UTF-16
// ('T' 00 'i' 00 is little-endian) still choose UTF-16; anything else, including content under
// four bytes, is taken as UTF-8 unchanged.
DecodedText decode(std::string_view content)
{
    DecodedText decoded;
    const auto byteAt = [content](std::size_t i) { return static_cast<unsigned char>(content[i]); };
    std::optional<bool> bigEndian;
    std::size_t skip = 0;
    if (content.starts_with("\xEF\xBB\xBF")) {
        decoded.text = content.substr(3);
        return decoded;
    }
    if (content.size() >= 2 && byteAt(0) == 0xFF && byteAt(1) == 0xFE) {
        bigEndian = false, skip = 2;
    } else if (content.size() >= 2 && byteAt(0) == 0xFE && byteAt(1) == 0xFF) {
        bigEndian = true, skip = 2;
    } else if (content.size() >= 4 && byteAt(0) != 0 && byteAt(0) < 0x80 && byteAt(1) == 0 && byteAt(2) != 0 &&
               byteAt(2) < 0x80 && byteAt(3) == 0) {
        bigEndian = false; // two ASCII characters of UTF-16 without a byte-order mark
    } else if (content.size() >= 4 && byteAt(0) == 0 && byteAt(1) != 0 && byteAt(1) < 0x80 && byteAt(2) == 0 &&
               byteAt(3) != 0 && byteAt(3) < 0x80) {
        bigEndian = true;
    }
    if (!bigEndian) {
        decoded.text = content;
        return decoded;
    }
    decoded.converted = fromUtf16(content.substr(skip), *bigEndian);
    decoded.text = decoded.converted;
    // Names the byte order and whether the mark was missing; an empty encoding means no
    // conversion, and finish then adds nothing to the layout.
    decoded.encoding = std::string("UTF-16（") + (*bigEndian ? "大端" : "小端") + (skip ? "" : "，无字节顺序标记") + "）";
    return decoded;
}

// The line from `at`, moving `at` to the next: a line ends at "\n", "\r\n"
// or a lone "\r".
std::string_view nextLine(std::string_view text, std::size_t& at)
{
    // find_first_of gives npos when no line end is left; clamping it to the size takes a last line
    // without a line end whole.
    const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
    const std::string_view line = text.substr(at, end - at);
    // "\r\n" counts as one line end and any other as one character: from 0 in "a\r\nb" the line is
    // "a" and at becomes 3. Past a last line without a line end at becomes size + 1, which still
    // ends read's loop, and text ending in "\n" yields no empty line after it.
    at = end + (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    return line;
}

// ---------------------------------------------------------------- rows

enum class Separator { Comma, Semicolon, Blanks, Tabs };

// A line's fields and how it was split; decimalCommas only permits readField to take a comma as a
// point, each field must still pass hasDecimalComma.
struct Row {
    std::vector<std::string_view> fields;
    Separator separator = Separator::Blanks;
    bool decimalCommas = false; // its numbers may have a comma for a point
};

// A line without its comment and its line end's '\r'.
std::string_view withoutComment(std::string_view line)
{
    // Everything after '#' is comment, so "# time(us)" yields no fields; readHeader still looks
    // for units in the whole line.
    line = line.substr(0, line.find('#'));
    // A line handed to traceFields rather than cut by nextLine may still end with '\r'.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// Keeps empty fields, "1,,2" giving three and a trailing separator one more, so column numbers
// count every separator; substr with npos takes the rest of the line.
std::vector<std::string_view> splitAt(std::string_view line, char separator)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = line.find(separator, start);
        fields.push_back(trimBlanks(line.substr(start, end == std::string_view::npos ? end : end - start)));
        if (end == std::string_view::npos)
            return fields;
        start = end + 1;
    }
}

// A run of blanks counts as one separator and blanks at either end give no empty fields.
std::vector<std::string_view> splitBlanks(std::string_view line)
{
    std::vector<std::string_view> fields;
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

// Whether a text is made only of what a number is written with.
bool numberCharacters(std::string_view s)
{
    // Only characters are checked, not their order, so "1-2" passes and parseNumber decides; the
    // first character must not be 'e' or 'E', which keeps a word like "e" out.
    return !s.empty() && (isDigit(s[0]) || s[0] == '+' || s[0] == '-' || s[0] == '.' || s[0] == ',') &&
           std::all_of(s.begin(), s.end(), [](char c) {
               return isDigit(c) || c == '+' || c == '-' || c == '.' || c == ',' || c == 'e' || c == 'E';
           });
}

// Whether a field is a number with a comma for its point: one comma, between
// digits, and no point.
bool hasDecimalComma(std::string_view field)
{
    // "3,14" qualifies; ",5", "5,", "1,234,5" and "1.2,3" do not.
    const std::size_t comma = field.find(',');
    return comma != std::string_view::npos && comma > 0 && comma + 1 < field.size() &&
           field.find(',', comma + 1) == std::string_view::npos && field.find('.') == std::string_view::npos &&
           isDigit(field[comma - 1]) && isDigit(field[comma + 1]) && numberCharacters(field);
}

// A semicolon anywhere makes it the separator and the commas decimal; else with commas, splitting
// at blanks is kept only when it gives at least two fields, some with a decimal comma and none
// with a point or another comma ("0,5\t1,2"); else the line splits at commas ("0.5,1.2"). Lines
// without commas split at blanks.
Row splitRow(std::string_view line)
{
    line = withoutComment(line);
    Row row;
    if (line.find(';') != std::string_view::npos) {
        row.fields = splitAt(line, ';');
        row.separator = Separator::Semicolon;
        row.decimalCommas = true;
        return row;
    }
    // Tabs and Blanks split alike; the choice only names the layout in layoutText.
    const Separator blanks = line.find('\t') != std::string_view::npos ? Separator::Tabs : Separator::Blanks;
    if (line.find(',') != std::string_view::npos) {
        std::vector<std::string_view> fields = splitBlanks(line);
        const bool decimal =
            fields.size() >= 2 && std::any_of(fields.begin(), fields.end(), hasDecimalComma) &&
            std::all_of(fields.begin(), fields.end(), [](std::string_view field) {
                return field.find('.') == std::string_view::npos &&
                       (field.find(',') == std::string_view::npos || hasDecimalComma(field));
            });
        if (decimal) {
            row.fields = std::move(fields);
            row.separator = blanks;
            row.decimalCommas = true;
            return row;
        }
        row.fields = splitAt(line, ',');
        row.separator = Separator::Comma;
        return row;
    }
    row.fields = splitBlanks(line);
    row.separator = blanks;
    return row;
}

// ---------------------------------------------------------------- fields

enum class Value { Number, Infinite, NotANumber, TooLarge, Other };

struct FieldValue {
    Value kind = Value::Other;
    // Only the sign of an infinity matters: addSample uses it with copysign.
    double number = 0.0; // the number; ±1 for an infinity
    bool comma = false;  // written with a decimal comma
    bool point = false;  // written with a decimal point
};

// A sign a scope may write before a word: '+', '-' or '−' (U+2212).
std::string_view withoutSign(std::string_view field, bool& negative)
{
    // The minus sign U+2212 takes three bytes in UTF-8, hence substr(3).
    negative = false;
    if (field.starts_with("\xE2\x88\x92")) {
        negative = true;
        return field.substr(3);
    }
    if (!field.empty() && (field[0] == '+' || field[0] == '-')) {
        negative = field[0] == '-';
        return field.substr(1);
    }
    return field;
}

// "inf", "Infinity", "∞", "1.#INF" (after the sign).
bool namesInfinity(std::string_view word)
{
    return sameIgnoringCase(word, "inf") || sameIgnoringCase(word, "infinity") || word == "\xE2\x88\x9E" ||
           startsIgnoringCase(word, "1.#inf");
}

// "nan", "NaN(ind)", "1.#QNAN", "1.#IND" (after the sign).
bool namesNotANumber(std::string_view word)
{
    return sameIgnoringCase(word, "nan") || (startsIgnoringCase(word, "nan(") && word.back() == ')') ||
           startsIgnoringCase(word, "1.#qnan") || startsIgnoringCase(word, "1.#snan") ||
           startsIgnoringCase(word, "1.#ind");
}

// Infinity and NaN names come before the character test, which they would fail. A field with a
// comma is a number only in a row that permits decimal commas and with exactly one comma between
// digits; it is then parsed with a point, "2,5" giving 2.5. A parse failure other than overflow
// leaves kind Other, so the line is not data.
FieldValue readField(std::string_view field, bool decimalCommas)
{
    field = trimBlanks(field);
    FieldValue value;
    bool negative = false;
    const std::string_view word = withoutSign(field, negative);
    if (namesInfinity(word)) {
        value.kind = Value::Infinite;
        value.number = negative ? -1.0 : 1.0;
        return value;
    }
    if (namesNotANumber(word)) {
        value.kind = Value::NotANumber;
        return value;
    }
    if (!numberCharacters(field))
        return value;
    std::string withPoint;
    if (field.find(',') != std::string_view::npos) {
        if (!decimalCommas || !hasDecimalComma(field))
            return value;
        withPoint = std::string(field);
        std::replace(withPoint.begin(), withPoint.end(), ',', '.');
        value.comma = true;
    }
    // comma and point are never both set: a field with a decimal comma has no point.
    value.point = field.find('.') != std::string_view::npos;
    try {
        value.number = parseNumber(value.comma ? std::string_view(withPoint) : field);
        value.kind = Value::Number;
    } catch (const RuntimeError& error) {
        // Overflow becomes TooLarge so the line is refused with a reason instead of being taken
        // for a header.
        if (error.kind() == ErrorKind::Overflow)
            value.kind = Value::TooLarge;
    }
    return value;
}

// Plain digits with an optional sign: a number without a point.
bool isWholeNumber(std::string_view field)
{
    if (!field.empty() && (field[0] == '+' || field[0] == '-'))
        field.remove_prefix(1);
    return !field.empty() && std::all_of(field.begin(), field.end(), isDigit);
}

// ---------------------------------------------------------------- units

struct UnitName {
    std::string_view name;
    std::string_view unit; // as the program writes it
    double seconds;        // time units only
};

// name is matched ignoring ASCII case, unit is the text the program writes and seconds the factor
// to seconds. The first entry is the second, which the Rigol path takes as kTimeUnits[0], and
// unitNameOf finds the first entry of a factor.
constexpr UnitName kTimeUnits[] = {
    {"s", "s", 1.0},           {"sec", "s", 1.0},          {"secs", "s", 1.0},
    {"second", "s", 1.0},      {"seconds", "s", 1.0},      {"秒", "s", 1.0},
    {"ms", "ms", 1e-3},        {"msec", "ms", 1e-3},       {"millisecond", "ms", 1e-3},
    {"milliseconds", "ms", 1e-3}, {"毫秒", "ms", 1e-3},    {"us", "us", 1e-6},
    {"\xC2\xB5s", "us", 1e-6}, {"\xCE\xBCs", "us", 1e-6},  {"usec", "us", 1e-6},
    {"microsecond", "us", 1e-6}, {"microseconds", "us", 1e-6}, {"微秒", "us", 1e-6},
    {"ns", "ns", 1e-9},        {"nsec", "ns", 1e-9},       {"nanosecond", "ns", 1e-9},
    {"nanoseconds", "ns", 1e-9}, {"纳秒", "ns", 1e-9},
};

// Current and voltage names; these are only recorded as currentUnit text and never scale a value,
// which amperesPerUnit alone does, so seconds stays 0.
constexpr UnitName kCurrentUnits[] = {
    {"A", "A", 0.0},     {"kA", "kA", 0.0},  {"mA", "mA", 0.0},    {"amp", "A", 0.0},    {"amps", "A", 0.0},
    {"ampere", "A", 0.0}, {"amperes", "A", 0.0}, {"V", "V", 0.0},  {"mV", "mV", 0.0},    {"kV", "kV", 0.0},
    {"\xC2\xB5V", "uV", 0.0}, {"uV", "uV", 0.0}, {"volt", "V", 0.0}, {"volts", "V", 0.0},
};

// The first entry whose name matches the trimmed word, or null.
template <std::size_t N>
const UnitName* findUnit(const UnitName (&table)[N], std::string_view word)
{
    word = trimBlanks(word);
    for (const UnitName& unit : table) {
        if (sameIgnoringCase(word, unit.name))
            return &unit;
    }
    return nullptr;
}

// The unit in brackets at the end of a field ("Time (s)", "Zeit [s]",
// "(ms)", "时间（ms）"), or after a slash ("t/ms").
std::optional<std::string_view> unitOfField(std::string_view field)
{
    // The field must end with a closing bracket and the last matching opening bracket starts the
    // unit: "Time (s)" gives "s". The full-width brackets are several bytes long, which
    // open.size() and close.size() allow for. After a slash: "t/ms" gives "ms"; a slash that
    // starts the field is not taken.
    field = trimBlanks(field);
    static constexpr std::pair<std::string_view, std::string_view> kBrackets[] = {
        {"(", ")"}, {"[", "]"}, {"（", "）"}};
    for (const auto& [open, close] : kBrackets) {
        if (!field.ends_with(close))
            continue;
        const std::size_t at = field.rfind(open);
        if (at != std::string_view::npos)
            return field.substr(at + open.size(), field.size() - close.size() - at - open.size());
    }
    const std::size_t slash = field.rfind('/');
    if (slash != std::string_view::npos && slash > 0)
        return field.substr(slash + 1);
    return std::nullopt;
}

// The time unit a header's field in the time column names: the field is a
// unit ("second", "(ms)") or ends with one ("Time (s)").
const UnitName* timeUnitOfField(std::string_view field)
{
    // A field that is itself a unit comes before a unit inside it.
    if (const UnitName* unit = findUnit(kTimeUnits, field))
        return unit;
    const auto inside = unitOfField(field);
    return inside ? findUnit(kTimeUnits, *inside) : nullptr;
}

const UnitName* currentUnitOfField(std::string_view field)
{
    if (const UnitName* unit = findUnit(kCurrentUnits, field))
        return unit;
    const auto inside = unitOfField(field);
    return inside ? findUnit(kCurrentUnits, *inside) : nullptr;
}

// Names a comment gives a column of time by.
bool namesTime(std::string_view name)
{
    // Whole names only, ignoring ASCII case: "Time" matches, "Time1" does not.
    for (const std::string_view word : {"time", "t", "zeit", "temps", "tiempo", "时间"}) {
        if (sameIgnoringCase(name, word))
            return true;
    }
    return false;
}

// The units a line or a comment gives as "time(us) current(A)".
void unitsNamedIn(std::string_view comment, const UnitName*& time, const UnitName*& current)
{
    // For each bracket pair the name is the word just before it: "time(us) current(A)" gives us
    // and A. A later time unit replaces an earlier one, while only the first current unit is kept;
    // a bracket after any other word is tried as a current unit, so "CH1(V)" gives V. A bracket
    // never closed ends the search.
    std::size_t at = 0;
    while ((at = comment.find_first_of("([", at)) != std::string_view::npos) {
        const char close = comment[at] == '(' ? ')' : ']';
        const std::size_t end = comment.find(close, at);
        if (end == std::string_view::npos)
            return;
        const std::string_view before = trimBlanks(comment.substr(0, at));
        const std::size_t wordStart = before.find_last_of(" \t,;") + 1; // npos + 1 is 0
        const std::string_view name = before.substr(wordStart);
        const std::string_view unit = comment.substr(at + 1, end - at - 1);
        if (namesTime(name)) {
            if (const UnitName* found = findUnit(kTimeUnits, unit))
                time = found;
        } else if (const UnitName* found = findUnit(kCurrentUnits, unit); found && !current) {
            current = found;
        }
        at = end + 1;
    }
}

// Factors match exactly because they come from the same literals as the table (secondsPerTimeUnit
// gives 1e-3 for "ms"); any other factor is written as its number followed by " s".
std::string unitNameOf(double seconds)
{
    for (const UnitName& unit : kTimeUnits) {
        if (unit.seconds == seconds)
            return std::string(unit.unit);
    }
    return formatNumber(seconds) + " s";
}

// ---------------------------------------------------------------- reading

struct UnitHint {
    // A time unit a header line named, with that line, so the hint nearest the data can win and
    // conflicts can be reported.
    const UnitName* unit = nullptr;
    std::size_t line = 0;
};

// The Rigol layout: time = start + index × increment, in seconds.
struct RigolTimes {
    double start = 0.0;
    double increment = 0.0;
    std::size_t line = 0; // of the row with the numbers
};

// The columns of a Rigol header ("X,CH1,Start,Increment,") whose next row
// holds the numbers.
struct RigolHeader {
    std::size_t line = 0;
    std::size_t start = 0;
    std::size_t increment = 0;
    bool timeIsIndex = false; // the time column is headed "X"
};

// Both "start" and "increment" must be among the row's names, in any columns; if a name repeats,
// its last column is used. timeIsIndex when the chosen time column is headed "x".
std::optional<RigolHeader> rigolHeader(const Row& row, std::size_t line, std::size_t timeColumn)
{
    RigolHeader header;
    header.line = line;
    bool start = false;
    bool increment = false;
    for (std::size_t i = 0; i < row.fields.size(); ++i) {
        if (sameIgnoringCase(row.fields[i], "start"))
            header.start = i, start = true;
        else if (sameIgnoringCase(row.fields[i], "increment"))
            header.increment = i, increment = true;
    }
    if (!start || !increment)
        return std::nullopt;
    header.timeIsIndex = timeColumn < row.fields.size() && sameIgnoringCase(row.fields[timeColumn], "x");
    return header;
}

// The layout text finish stores for a non-Rigol trace.
std::string layoutText(Separator separator, bool decimalComma)
{
    switch (separator) {
    case Separator::Comma: return "逗号分隔";
    case Separator::Semicolon: return decimalComma ? "小数逗号，分号分隔" : "分号分隔";
    case Separator::Tabs: return decimalComma ? "小数逗号，制表符分隔" : "制表符分隔";
    case Separator::Blanks: return decimalComma ? "小数逗号，空白分隔" : "空白分隔";
    }
    return {};
}

// A field's place in its line, for quoting it.
std::string quoteField(std::string_view line, std::string_view field)
{
    // When field points into line, its offset there is quoted; any other field is quoted from the
    // start of the line.
    const std::size_t at = field.data() >= line.data() && field.data() <= line.data() + line.size()
                               ? std::size_t(field.data() - line.data())
                               : 0;
    return "“" + quoteExcerpt(line, at, field.size()) + "”";
}

// Share of the negative peak below which the positive part of a current is
// taken for noise on a trace the wrong way round.
constexpr double kReversedShare = 0.25;

// The lines of the header kept when thinning a file that is too large.
constexpr int kHeaderLinesKept = 30;

// Holds the state of one pass over a file's lines: headers gathered before the data, the settled
// unit and layout, the samples and the skipped rows. lineNumber_ and trace_ are never reset and
// read moves trace_ out, so each reader reads once.
class TraceReader {
public:
    TraceReader(const TraceColumns& columns, const std::string& source) : columns_(columns), source_(source) {}

    Trace read(std::string_view content)
    {
        const DecodedText decoded = decode(content);
        encoding_ = decoded.encoding;
        const std::string_view text = decoded.text;
        std::size_t at = 0;
        while (at < text.size()) {
            const std::string_view line = nextLine(text, at);
            // Counts every line from 1, headers and blanks included, so messages quote the file's
            // own line numbers.
            ++lineNumber_;
            readLine(line);
        }
        finish();
        return std::move(trace_);
    }

private:
    void readLine(std::string_view line)
    {
        const Row row = splitRow(line);
        // Columns are 1-based (readTrace refuses 0), so the row needs as many fields as the larger
        // of the two.
        const std::size_t wanted = std::max(columns_.timeColumn, columns_.currentColumn);
        FieldValue time, current;
        if (row.fields.size() >= wanted) {
            time = readField(row.fields[columns_.timeColumn - 1], row.decimalCommas);
            current = readField(row.fields[columns_.currentColumn - 1], row.decimalCommas);
        }
        // A line is data only when both fields are more than Other: NaN, infinities and
        // out-of-range values make it data that is then refused or kept as clipped. Lines before
        // the first data row go to readHeader; a later line with fields counts as skipped, a blank
        // one does not.
        if (time.kind == Value::Other || current.kind == Value::Other) {
            if (trace_.t.empty()) {
                readHeader(line, row);
            } else if (!row.fields.empty()) {
                // The run is only counted once another data row follows, so lines after the last
                // data row are never reported.
                if (skippedBetween_++ == 0)
                    skippedFrom_ = lineNumber_;
            }
            return;
        }
        const std::string_view timeField = row.fields[columns_.timeColumn - 1];
        const std::string_view currentField = row.fields[columns_.currentColumn - 1];
        // The time must be a finite number; an infinite or NaN time is refused, unlike a current.
        if (time.kind != Value::Number)
            refuse(source_, lineNumber_,
                   (time.kind == Value::TooLarge ? "时间超出了双精度数的范围：" : "数值不是有限的数（时间）：") +
                       quoteField(line, timeField));
        if (current.kind == Value::NotANumber)
            refuse(source_, lineNumber_,
                   "数值不是有限的数（电流为 NaN，这个采样没有值）：" + quoteField(line, currentField) +
                       "；请删去这一行");
        if (current.kind == Value::TooLarge)
            refuse(source_, lineNumber_, "电流超出了双精度数的范围：" + quoteField(line, currentField));
        // In a row that permits decimal commas ("1.5;2,5") one field with each mark leaves the
        // comma's meaning unclear; in other rows a comma field is already Other.
        if ((time.comma && current.point) || (time.point && current.comma))
            refuse(source_, lineNumber_,
                   "一个数用小数逗号、另一个用小数点，无法确定逗号的意思：" + quoteField(line, line));
        // The first data row settles the time unit before its sample is added, since addSample
        // scales by seconds_.
        if (trace_.t.empty())
            startData(line, row);
        if (skippedBetween_) {
            // Only the first skipped run's start is kept for the note.
            firstSkipped_ = skippedRows_ ? firstSkipped_ : skippedFrom_;
            skippedRows_ += skippedBetween_;
            skippedBetween_ = 0;
        }
        decimalComma_ = decimalComma_ || time.comma || current.comma;
        // Stays true only while every time and current field is plain digits;
        // refuseUnusableCurrent uses it in its hint.
        wholeNumbers_ = wholeNumbers_ && isWholeNumber(trimBlanks(timeField)) && isWholeNumber(trimBlanks(currentField));
        addSample(line, timeField, currentField, time.number, current);
    }

    // A line before the data: a Rigol header, the units a header names.
    void readHeader(std::string_view line, const Row& row)
    {
        // A blank line without a comment says nothing; a comment line with no fields is still read
        // for units.
        if (row.fields.empty() && line.find('#') == std::string_view::npos)
            return;
        const std::size_t timeColumn = columns_.timeColumn - 1;
        const std::size_t currentColumn = columns_.currentColumn - 1;
        // When the previous header line was a Rigol header this line is tried as its numbers; the
        // pending header is dropped either way, and a line that fails is read as an ordinary
        // header.
        if (rigolHeader_ && !rigol_) {
            // The row after the header holds the start and the increment.
            const RigolHeader header = *rigolHeader_;
            rigolHeader_.reset();
            const auto numberAt = [&row](std::size_t i) {
                return i < row.fields.size() ? readField(row.fields[i], false) : FieldValue{};
            };
            const FieldValue start = numberAt(header.start);
            const FieldValue increment = numberAt(header.increment);
            // "sequence" in the time column of the numbers row marks the index layout when the
            // header's time column is not "X".
            const bool sequence = timeColumn < row.fields.size() && sameIgnoringCase(row.fields[timeColumn], "sequence");
            if (start.kind == Value::Number && increment.kind == Value::Number && (header.timeIsIndex || sequence)) {
                // A zero or negative increment cannot give rising times.
                if (!(increment.number > 0.0))
                    refuse(source_, lineNumber_,
                           "Rigol 表头的增量不是正数：" + quoteField(line, row.fields[header.increment]));
                rigol_ = RigolTimes{start.number, increment.number, lineNumber_};
                // The Rigol start and increment are in seconds, so this hint names the second.
                timeHints_.push_back({&kTimeUnits[0], lineNumber_});
                if (currentColumn < row.fields.size())
                    if (const UnitName* current = currentUnitOfField(row.fields[currentColumn]))
                        trace_.currentUnit = std::string(current->unit);
                return;
            }
        }
        // Once a Rigol layout is found, later header lines are not taken for another.
        if (!rigol_) {
            if (auto header = rigolHeader(row, lineNumber_, timeColumn)) {
                rigolHeader_ = header;
                return;
            }
        }
        // The latest header line with fields sets the count startData compares the data against.
        if (!row.fields.empty()) {
            headerFields_ = row.fields.size();
            headerLine_ = lineNumber_;
        }
        // The units in the chosen columns ("(ms)", "second", "Time (s)"),
        // else as "time(us) current(A)" anywhere in the line or its comment
        // (a header split at blanks parts "Time (s)").
        const UnitName* time = timeColumn < row.fields.size() ? timeUnitOfField(row.fields[timeColumn]) : nullptr;
        const UnitName* current =
            currentColumn < row.fields.size() ? currentUnitOfField(row.fields[currentColumn]) : nullptr;
        // Each quantity without a unit in its column falls back to a unit named in brackets
        // anywhere in the line.
        if (!time || !current) {
            const UnitName* namedTime = nullptr;
            const UnitName* namedCurrent = nullptr;
            unitsNamedIn(line, namedTime, namedCurrent);
            time = time ? time : namedTime;
            current = current ? current : namedCurrent;
        }
        if (time)
            timeHints_.push_back({time, lineNumber_});
        // The latest header line naming a current unit decides it.
        if (current)
            trace_.currentUnit = std::string(current->unit);
    }

    // The first data row: the time unit and the layout are settled.
    void startData(std::string_view line, const Row& row)
    {
        // Comma-separated whole numbers, more of them than the header has
        // names: a comma used both between the columns and for the point.
        if (row.separator == Separator::Comma && headerFields_ && row.fields.size() > headerFields_ &&
            std::all_of(row.fields.begin(), row.fields.end(), isWholeNumber)) {
            refuse(source_, lineNumber_,
                   "用逗号分开后有 " + std::to_string(row.fields.size()) + " 列（“" + quoteExcerpt(line) +
                       "”），比表头（第 " + std::to_string(headerLine_) + " 行）的 " + std::to_string(headerFields_) +
                       " 列多，且都是整数：逗号似乎既作小数点又作分隔符，无法分清各列；"
                       "请在示波器上改用分号或制表符分隔各列，或改用小数点");
        }
        separator_ = row.separator;

        // The hint nearest the data is the last; an earlier hint of another factor adds one note
        // naming the first such line.
        const UnitHint* hint = timeHints_.empty() ? nullptr : &timeHints_.back();
        for (const UnitHint& other : timeHints_) {
            if (other.unit->seconds != hint->unit->seconds) {
                trace_.notes.push_back("表头的时间单位不一致（第 " + std::to_string(other.line) + " 行为 " +
                                       std::string(other.unit->unit) + "），按最靠近数据的第 " +
                                       std::to_string(hint->line) + " 行的 " + std::string(hint->unit->unit) + " 读取");
                break;
            }
        }
        // A unit given by the caller overrides the headers, with a note when the nearest header
        // names another.
        if (columns_.secondsPerTimeUnit > 0.0) {
            seconds_ = columns_.secondsPerTimeUnit;
            trace_.timeUnit = unitNameOf(seconds_);
            trace_.timeUnitSource = TimeUnitSource::Given;
            if (hint && hint->unit->seconds != seconds_)
                trace_.notes.push_back("按给定的时间单位 " + trace_.timeUnit + " 读取，而表头（第 " +
                                       std::to_string(hint->line) + " 行）写的是 " + std::string(hint->unit->unit));
        } else if (hint) {
            seconds_ = hint->unit->seconds;
            trace_.timeUnit = std::string(hint->unit->unit);
            trace_.timeUnitSource = TimeUnitSource::Header;
            trace_.timeUnitLine = hint->line;
        } else {
            seconds_ = 1.0;
            trace_.timeUnit = "s";
            trace_.timeUnitSource = TimeUnitSource::Default;
        }
        trace_.firstLine = lineNumber_;
    }

    void addSample(std::string_view line, std::string_view timeField, std::string_view currentField, double time,
                   const FieldValue& current)
    {
        // Times become seconds: "2.5" in ms gives 0.0025; a Rigol time field is the index.
        const double t = rigol_ ? (rigol_->start + time * rigol_->increment) * seconds_ : time * seconds_;
        if (!std::isfinite(t))
            refuse(source_, lineNumber_, "换算后的时间超出双精度数的范围：" + quoteField(line, timeField));
        // Times must rise strictly, so a repeated time is refused too.
        if (!trace_.t.empty() && !(t > trace_.t.back()))
            refuse(source_, lineNumber_,
                   "时间没有比上一个数据行增加（上一个数据行为第 " + std::to_string(trace_.lastLine) + " 行）");

        // Over the range: an infinity until the largest value of its sign is known.
        const double scaleSign = columns_.amperesPerUnit < 0.0 ? -1.0 : 1.0;
        double I = 0.0;
        bool over = false;
        // A written infinity, or a value of magnitude kOverRangeCode or more, marks a sample over
        // the range; markClipped later replaces its infinity with a finite value.
        if (current.kind == Value::Infinite || std::abs(current.number) >= kOverRangeCode) {
            over = true;
            I = std::copysign(std::numeric_limits<double>::infinity(), current.number * scaleSign);
        } else {
            I = current.number * columns_.amperesPerUnit;
            if (!std::isfinite(I))
                refuse(source_, lineNumber_, "换算后的电流超出双精度数的范围：" + quoteField(line, currentField));
        }
        trace_.lastLine = lineNumber_;
        trace_.t.push_back(t);
        trace_.I.push_back(I);
        // clipped runs parallel to t and I, 1 for a clipped sample.
        trace_.clipped.push_back(over ? 1 : 0);
    }

    // markClipped must come before the counts and refuseUnusableCurrent, because it replaces the
    // infinities and sets the clipped flags both rely on.
    void finish()
    {
        Trace& trace = trace_;
        if (trace.t.empty()) {
            refuse(source_, 0,
                   "没有数据行（第 " + std::to_string(columns_.timeColumn) + " 列和第 " +
                       std::to_string(columns_.currentColumn) + " 列都是数字的行）");
        }
        trace.layout = rigol_ ? "Rigol（序号 × 增量）" : layoutText(separator_, decimalComma_);
        if (!encoding_.empty())
            trace.layout += "，" + encoding_;

        // kept counts samples that are not clipped; it needs kMinTraceSamples as well as the
        // total.
        markClipped();
        const std::size_t kept = trace.t.size() - trace.clippedCount;
        if (trace.t.size() < kMinTraceSamples)
            refuse(source_, trace.lastLine,
                   "只有 " + std::to_string(trace.t.size()) + " 个数据点，至少需要 " + std::to_string(kMinTraceSamples) +
                       " 个");
        if (kept < kMinTraceSamples)
            refuse(source_, 0,
                   "只有 " + std::to_string(kept) + " 个数据点未超出量程（另有 " + std::to_string(trace.clippedCount) +
                       " 个已削顶），至少需要 " + std::to_string(kMinTraceSamples) + " 个");
        refuseUnusableCurrent();

        if (skippedRows_)
            trace.notes.push_back("数据之间有 " + std::to_string(skippedRows_) + " 行不是数据，已跳过（第一行为第 " +
                                  std::to_string(firstSkipped_) + " 行）");
    }

    // The written infinities take the largest finite value of their sign;
    // runs of equal values at the largest or smallest value are clipped too.
    void markClipped()
    {
        std::vector<double>& I = trace_.I;
        double highest = 0.0;
        double lowest = 0.0;
        for (std::size_t i = 0; i < I.size(); ++i) {
            if (!trace_.clipped[i]) {
                highest = std::max(highest, I[i]);
                lowest = std::min(lowest, I[i]);
            }
        }
        for (double& value : I) {
            if (std::isinf(value))
                value = value > 0.0 ? highest : lowest;
        }
        // A run shows the scope's limit: every sample at it is clipped.
        for (const double extreme : {highest, lowest}) {
            // An extreme of 0 is skipped so a zero baseline is never clipped.
            if (extreme == 0.0)
                continue;
            std::size_t run = 0;
            bool limit = false;
            for (std::size_t i = 0; i < I.size() && !limit; ++i) {
                run = I[i] == extreme ? run + 1 : 0;
                limit = run >= kClippedRun;
            }
            // A trace of nothing else than that value is a constant, not a
            // clipped shot: its samples stay as they are.
            std::size_t others = 0;
            // Only unclipped samples of another value count, so a trace at one value throughout,
            // apart from clipped ones, is left as it is.
            for (std::size_t i = 0; i < I.size() && limit; ++i)
                others += !trace_.clipped[i] && I[i] != extreme ? 1 : 0;
            limit = limit && others > 0;
            for (std::size_t i = 0; i < I.size() && limit; ++i) {
                if (I[i] == extreme)
                    trace_.clipped[i] = 1;
            }
        }
        trace_.clippedCount = std::size_t(std::count(trace_.clipped.begin(), trace_.clipped.end(), 1));
    }

    // A current of 0 throughout, or the wrong way round.
    void refuseUnusableCurrent()
    {
        double highest = 0.0;
        double lowest = 0.0;
        for (std::size_t i = 0; i < trace_.I.size(); ++i) {
            if (!trace_.clipped[i]) {
                highest = std::max(highest, trace_.I[i]);
                lowest = std::min(lowest, trace_.I[i]);
            }
        }
        if (highest == 0.0 && lowest == 0.0) {
            std::string problem = "电流（第 " + std::to_string(columns_.currentColumn) +
                                  " 列）全为 0，没有可拟合的电流；请检查所选的电流列";
            if (separator_ == Separator::Comma && wholeNumbers_)
                problem += "。若文件用逗号作小数点，逗号分隔的各列无法分清，请在示波器上改用分号或制表符分隔";
            refuse(source_, 0, problem);
        }
        // The largest magnitude negative, the positive part small beside it.
        if (-lowest > highest && highest < kReversedShare * -lowest) {
            const std::string positive =
                highest > 0.0 ? "正向最大只有它的 " + formatSignificant(100.0 * highest / -lowest, 2) + " %"
                              : "没有正向的电流";
            refuse(source_, 0,
                   "电流的方向反了：绝对值最大的电流是负的（" + formatSignificant(lowest, 4) + " A），" + positive +
                       "：电流探头或分流器可能接反了；请把电流系数取反（--current-scale " +
                       formatNumber(-columns_.amperesPerUnit) + "）");
        }
    }

    TraceColumns columns_;
    // A reference: the reader must not outlive the caller's source text.
    const std::string& source_;
    Trace trace_;
    std::string encoding_;
    std::size_t lineNumber_ = 0;
    std::size_t headerFields_ = 0; // fields of the last header row before the data
    std::size_t headerLine_ = 0;
    std::vector<UnitHint> timeHints_;
    std::optional<RigolHeader> rigolHeader_;
    std::optional<RigolTimes> rigol_;
    Separator separator_ = Separator::Blanks;
    bool decimalComma_ = false;
    bool wholeNumbers_ = true; // every number of the data rows written without a point
    double seconds_ = 1.0;
    std::size_t skippedBetween_ = 0; // rows that are not data since the last data row
    std::size_t skippedFrom_ = 0;    // the first of them
    std::size_t skippedRows_ = 0;    // such rows between data rows
    std::size_t firstSkipped_ = 0;
};

} // namespace

// Only the three names the program writes; any other gives 0, which startData treats as no unit
// given.
double secondsPerTimeUnit(std::string_view unit)
{
    if (unit == "s")
        return 1.0;
    if (unit == "ms")
        return 1e-3;
    if (unit == "us")
        return 1e-6;
    return 0.0;
}

// Splits a line as the reader would, its comment removed, for a caller choosing columns.
std::vector<std::string_view> traceFields(std::string_view line)
{
    return splitRow(line).fields;
}

std::string traceText(std::string_view content)
{
    // Copies the decoded text into a string of its own, so the result does not depend on content
    // or the decoded buffer.
    return std::string(decode(content).text);
}

namespace {

// a then b, with a space between where either side of the seam is ASCII
// text ("--time-column 和"), none between two ideographs ("时间列和").
std::string spaced(std::string_view a, std::string_view b)
{
    // The test looks at one byte; every byte of an ideograph's UTF-8 is 0x80 or above, so two such
    // characters meet without a space.
    const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    const bool space = !a.empty() && !b.empty() && (ascii(a.back()) || ascii(b.front()));
    return std::string(a) + (space ? " " : "") + std::string(b);
}

} // namespace

std::optional<std::string> traceColumnProblem(std::size_t column, std::string_view name)
{
    // Columns are 1-based, from 1 to kMaxTraceColumn.
    if (column >= 1 && column <= kMaxTraceColumn)
        return std::nullopt;
    return spaced(name, "应当是 1 到 " + std::to_string(kMaxTraceColumn) + " 之间的整数");
}

std::optional<std::string> traceColumnsProblem(const TraceColumns& columns, const TraceColumnNames& names)
{
    // Checks the time column, then the current column, then that they differ, and gives only the
    // first problem.
    if (auto problem = traceColumnProblem(columns.timeColumn, names.time))
        return problem;
    if (auto problem = traceColumnProblem(columns.currentColumn, names.current))
        return problem;
    if (columns.timeColumn == columns.currentColumn)
        return spaced(spaced(spaced(names.time, "和"), names.current), "不能是同一列");
    return std::nullopt;
}

Trace readTrace(std::string_view content, const TraceColumns& columns, const std::string& source)
{
    // The same column twice reads as it is; a column that is none cannot.
    for (const std::size_t column : {columns.timeColumn, columns.currentColumn}) {
        if (auto problem = traceColumnProblem(column, "波形的列号"))
            throw RuntimeError(ErrorKind::InvalidArgument, *problem);
    }
    return TraceReader(columns, source).read(content);
}

Trace readTraceFile(const std::string& path, const TraceColumns& columns)
{
    // Asks for one byte more than the limit, so content longer than kMaxTraceBytes shows that the
    // file is too large.
    const std::string content = readRegularFile(path, kMaxTraceBytes + 1, "波形文件");
    const std::string source = "波形文件“" + quotePath(path) + "”";
    if (content.size() > kMaxTraceBytes) {
        std::error_code error;
        // The message gives the file's real size, or what was read when the size cannot be had.
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        const std::uintmax_t bytes = error ? content.size() : size;
        // Keeping one line in every ⌊bytes/limit⌋ + 1 brings the file under the limit: a file 2.5
        // times the limit gives 3. The size in MiB is rounded up by adding 2^20 − 1 before the
        // shift.
        const std::string every = std::to_string(bytes / kMaxTraceBytes + 1);
        throw RuntimeError(ErrorKind::File,
                           source + "有 " + std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB，超过 " +
                               std::to_string(kMaxTraceBytes >> 20) +
                               " MiB：请在示波器上少存一些点，或每 " + every + " 行只留一行，如 awk 'NR <= " +
                               std::to_string(kHeaderLinesKept) + " || NR % " + every +
                               " == 0' 原文件 > 新文件（前 " + std::to_string(kHeaderLinesKept) + " 行的表头照留）");
    }
    return readTrace(content, columns, source);
}

// The first line always gives the sample count, the data lines, the layout and the time unit with
// where it came from, plus the current unit when a header named one. A second line follows only
// when there are clipped samples or notes, joined into one.
std::vector<std::string> traceSummary(const Trace& trace)
{
    std::string source;
    switch (trace.timeUnitSource) {
    case TimeUnitSource::Given: source = "给定"; break;
    case TimeUnitSource::Header: source = "表头第 " + std::to_string(trace.timeUnitLine) + " 行"; break;
    case TimeUnitSource::Default: source = "未写明，按秒"; break;
    }
    std::string first = std::to_string(trace.t.size()) + " 个采样（第 " + std::to_string(trace.firstLine) + " 至 " +
                        std::to_string(trace.lastLine) + " 行），" + trace.layout + "，时间单位 " + trace.timeUnit +
                        "（" + source + "）";
    if (!trace.currentUnit.empty())
        first += "，电流列单位 " + trace.currentUnit + "（表头，未换算）";
    std::vector<std::string> lines{first};

    std::string second;
    if (trace.clippedCount)
        second = std::to_string(trace.clippedCount) + " 个采样超出量程（已削顶），不参与拟合";
    for (const std::string& note : trace.notes)
        second += (second.empty() ? "" : "；") + note;
    if (!second.empty())
        lines.push_back(second);
    return lines;
}

} // namespace quarvel
