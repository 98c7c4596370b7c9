/*
 * Writes designs as "name = text" lines and reads them back, with every check done before anything
 * is returned. Writing puts out a header comment, then each parameter as a label comment line over
 * an option line, then each rating that is not blank in the same form. Reading first checks the
 * size, drops a UTF-8 byte order mark and checks the encoding. It then takes each line that is not
 * blank or a comment, matches rating names first and then parameter names, and rejects repeats.
 * Rating texts are checked through ratingsFromTexts and parameter texts through parseNumber, and
 * both are checked for length. Every failure goes through refuse, and readDesign and
 * readDesignRatings simply return parts of readFullDesign.
 */
#include "core/design_file.h"

#include "platform/number_text.h"
#include "platform/runtime_error.h"

#include <algorithm>

namespace quarvel {

namespace {

// Well-formed UTF-8 without NUL characters: what a text file holds.
bool isUtf8Text(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // A NUL byte anywhere makes the content count as not text, even though it is valid UTF-8.
        if (c == 0)
            return false;
        std::size_t extra = 0;
        unsigned minimum = 0;
        unsigned code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            // The minimum rejects overlong forms: C0 80 decodes to 0, which is below 0x80, so it
            // is refused.
            extra = 1, minimum = 0x80, code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, minimum = 0x800, code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, minimum = 0x10000, code = c & 0x07;
        } else {
            // A continuation byte (10xxxxxx) or a byte from F8 upward cannot start a sequence.
            return false;
        }
        // A sequence needs its last byte at index i + extra ≤ size − 1. For example, a three-byte
        // lead at index size − 2 gives i + 2 = size and is refused.
        if (i + extra >= s.size())
            return false; // the sequence is cut short
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (d & 0x3F);
        }
        // Code points above 0x10FFFF and the surrogates D800–DFFF are refused; F4 90 80 80, for
        // example, decodes to 0x110000.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// Whether a design names the parameter: by its option name, or by the main
// window's label, with or without the unit in brackets.
bool names(const LauncherParamInfo& info, std::string_view name)
{
    // Option names must match exactly. Labels are compared after splitUnit: the given base must be
    // non-empty and equal to the label's, and a given unit must equal the label's unit, while
    // leaving the unit out matches too.
    if (name == info.option)
        return true;
    const NameAndUnit label = splitUnit(info.label);
    const NameAndUnit given = splitUnit(name);
    return !given.base.empty() && given.base == label.base && (!given.unit || given.unit == label.unit);
}

[[noreturn]] void refuse(ErrorKind kind, std::string_view source, std::size_t line, const std::string& what)
{
    std::string where(source);
    if (line > 0)
        where += "第 " + std::to_string(line) + " 行";
    throw RuntimeError(kind, where + "：" + what);
}

// The text of a "name = text" line as it stands after "= ", up to a comment.
std::string_view lineText(std::string_view line, std::size_t equals)
{
    // Only one space after "=" is dropped. Without a comment the text is kept exactly as written,
    // which lets a saved field come back character for character.
    std::string_view text = line.substr(equals + 1);
    if (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    // A "#" anywhere ends the text, and only then are trailing blanks trimmed, so "x = 12 # volts"
    // gives "12".
    if (const auto hash = text.find('#'); hash != std::string_view::npos) {
        text = text.substr(0, hash);
        while (!text.empty() && isBlank(text.back()))
            text.remove_suffix(1);
    }
    return text;
}

// A rating's line: its text, blanks trimmed, checked as the ratings are.
std::string ratingLineText(std::size_t rating, std::string_view text, std::string_view source, std::size_t line)
{
    const std::string_view trimmed = trimBlanks(text);
    RatingTexts texts;
    // Only this rating is set; the others stay default-constructed. ratingsFromTexts is called
    // just for its checks, and its result is dropped.
    texts[rating] = std::string(trimmed);
    try {
        ratingsFromTexts(texts);
    } catch (const RuntimeError& error) {
        // The kind and detail of the rating's error are kept, with the source and line added by
        // refuse.
        refuse(error.kind(), source, line, error.detail());
    }
    if (trimmed.size() > kMaxFieldChars) {
        refuse(ErrorKind::InvalidArgument, source, line,
               "“" + std::string(ratingTable[rating].label) + "”的文本有 " + std::to_string(trimmed.size()) +
                   " 个字符，输入框最多只能容纳 " + std::to_string(kMaxFieldChars) + " 个");
    }
    return std::string(trimmed);
}

} // namespace

std::string writeDesign(const std::array<std::string, launcherParamTable.size()>& texts)
{
    // The header is the first line; each parameter then gets two lines, and its text is written
    // verbatim.
    std::string out = "# Quarvel 设计：主窗口的十三个参数，单位与主窗口相同\n";
    for (std::size_t i = 0; i < launcherParamTable.size(); ++i) {
        const LauncherParamInfo& info = launcherParamTable[i];
        out += "# " + std::string(info.label) + "\n";
        out += std::string(info.option) + " = " + texts[i] + "\n";
    }
    return out;
}

std::string writeDesign(const std::array<std::string, launcherParamTable.size()>& texts, const RatingTexts& ratings)
{
    std::string out = writeDesign(texts);
    for (std::size_t i = 0; i < ratingTable.size(); ++i) {
        // Skipping blank ratings is what makes the output equal writeDesign(texts) when every
        // rating is blank.
        if (ratings[i].empty())
            continue;
        out += "# " + std::string(ratingTable[i].label) + "\n";
        out += std::string(ratingTable[i].name) + " = " + ratings[i] + "\n";
    }
    return out;
}

DesignTexts readDesign(std::string_view content, std::string_view source)
{
    return readFullDesign(content, source).params;
}

DesignRatingTexts readDesignRatings(std::string_view content, std::string_view source)
{
    return readFullDesign(content, source).ratings;
}

Design readFullDesign(std::string_view content, std::string_view source)
{
    if (content.size() > kMaxDesignBytes)
        refuse(ErrorKind::File, source, 0, "大于 64 KiB，不是设计文件");
    // The byte order mark is removed before the UTF-8 check, so a file that starts with one still
    // reads.
    if (content.substr(0, 3) == "\xEF\xBB\xBF")
        content.remove_prefix(3);
    if (!isUtf8Text(content))
        refuse(ErrorKind::File, source, 0, "不是 UTF-8 文本，不是设计文件");

    Design design;
    DesignTexts& texts = design.params;
    std::size_t lineNumber = 0;
    while (!content.empty()) {
        ++lineNumber;
        const auto end = content.find('\n');
        std::string_view line = content.substr(0, end);
        // A last line without "\n" has end == npos; it is taken whole and the loop then ends.
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
        // Dropping a trailing "\r" lets files with CRLF line ends read the same as those with LF.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // A line is a comment only when "#" is its first non-blank character.
        if (trimBlanks(line).empty() || trimBlanks(line).front() == '#')
            continue;

        // The first "=" splits the line, so a name can never contain "=".
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            refuse(ErrorKind::InvalidArgument, source, lineNumber, "应当写作“参数名 = 文本”");
        const std::string_view name = trimBlanks(line.substr(0, equals));
        // Rating names are matched first and exactly, so a rating name takes a line before any
        // parameter name is tried.
        const auto rating = std::find_if(ratingTable.begin(), ratingTable.end(),
                                         [name](const RatingInfo& info) { return info.name == name; });
        if (rating != ratingTable.end()) {
            const auto index = static_cast<std::size_t>(rating - ratingTable.begin());
            std::optional<std::string>& slot = design.ratings[index];
            if (slot)
                refuse(ErrorKind::InvalidArgument, source, lineNumber, "参数“" + std::string(name) + "”重复出现");
            slot = ratingLineText(index, lineText(line, equals), source, lineNumber);
            continue;
        }
        const auto it = std::find_if(launcherParamTable.begin(), launcherParamTable.end(),
                                     [name](const LauncherParamInfo& info) { return names(info, name); });
        if (it == launcherParamTable.end())
            refuse(ErrorKind::InvalidArgument, source, lineNumber, "未知的参数名“" + quoteExcerpt(name) + "”");
        std::optional<std::string>& slot = texts[static_cast<std::size_t>(it - launcherParamTable.begin())];
        if (slot)
            refuse(ErrorKind::InvalidArgument, source, lineNumber, "参数“" + std::string(name) + "”重复出现");

        // The text as it stands after "= ", up to a comment.
        const std::string_view text = lineText(line, equals);
        try {
            // The text is parsed only to check it; the design keeps the text as written, not the
            // parsed value.
            parseNumber(text);
        } catch (const RuntimeError& error) {
            refuse(error.kind(), source, lineNumber,
                   "参数“" + std::string(name) + "”的文本“" + quoteExcerpt(text) + "”不是可用的数字");
        }
        // A number is ASCII text, so each byte is a character here.
        if (text.size() > kMaxFieldChars) {
            refuse(ErrorKind::InvalidArgument, source, lineNumber,
                   "参数“" + std::string(name) + "”的文本有 " + std::to_string(text.size()) +
                       " 个字符，输入框最多只能容纳 " + std::to_string(kMaxFieldChars) + " 个");
        }
        // The slot is filled only after every check has passed. Any failure throws, so the caller
        // never receives a partly read design.
        slot = std::string(text);
    }
    return design;
}

} // namespace quarvel
