/*
 * Builds the Chinese error messages the program reports, with quoted excerpts of user text and
 * paths. A RuntimeError keeps its kind and separate parts: detail, field, context, cause and note,
 * or, for number-text failures, a quote and flags. Each setter stores its part and calls compose,
 * so message_ is rebuilt from all the parts after each change. Excerpts are cut on UTF-8 character
 * boundaries and then passed through escapeControls.
 */
#include "platform/runtime_error.h"

#include <algorithm>
#include <utility>

namespace quarvel {

std::string_view errorKindName(ErrorKind kind)
{
    // An ASCII name for each kind; the fallback after the switch is reached only by a value
    // outside the listed enumerators.
    switch (kind) {
    case ErrorKind::TypeMismatch: return "type-mismatch";
    case ErrorKind::Overflow: return "overflow";
    case ErrorKind::DivisionByZero: return "division-by-zero";
    case ErrorKind::InvalidArgument: return "invalid-argument";
    case ErrorKind::RunLimit: return "run-limit";
    case ErrorKind::File: return "file";
    }
    return "unknown";
}

std::string_view errorKindText(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::TypeMismatch: return "类型不匹配";
    case ErrorKind::Overflow: return "溢出";
    case ErrorKind::DivisionByZero: return "除数为零";
    case ErrorKind::InvalidArgument: return "无效的过程调用或参数";
    case ErrorKind::RunLimit: return "计算未结束";
    case ErrorKind::File: return "文件错误";
    }
    return "未知错误";
}

std::string escapeControls(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Newline, carriage return and tab take their C escapes and a backslash is doubled, so
        // escapes in the output stay unambiguous. Other control bytes and DEL become \xHH (0x07
        // gives \x07). Bytes from 0x80 up pass unchanged, which keeps UTF-8 characters intact.
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                out += "\\x";
                out += kHex[byte >> 4];
                out += kHex[byte & 0xf];
            } else {
                out += c;
            }
        }
    }
    return out;
}

namespace {

// Whether a text holds a full-width form of an ASCII character (U+FF01 to
// U+FF5E: "３", "．", "，", "－"), the ideographic space, or the Chinese
// full stop or enumeration comma, as a Chinese input method types them.
bool hasFullWidthCharacters(std::string_view text)
{
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        const auto a = static_cast<unsigned char>(text[i]);
        const auto b = static_cast<unsigned char>(text[i + 1]);
        const auto c = static_cast<unsigned char>(text[i + 2]);
        if (a == 0xEF && ((b == 0xBC && c >= 0x81) || (b == 0xBD && c <= 0x9E)))
            return true;
        if (a == 0xE3 && b == 0x80 && c <= 0x82)
            return true;
    }
    return false;
}

bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// A byte offset moved back to the start of the character it falls in (at
// most three bytes: a text that is not UTF-8 is cut anywhere).
std::size_t characterStart(std::string_view text, std::size_t at)
{
    // Stops after three steps back because a UTF-8 character has at most three continuation bytes;
    // an offset at the end of the text is left where it is.
    for (int back = 0; back < 3 && at > 0 && at < text.size() && isContinuationByte(text[at]); ++back)
        --at;
    return at;
}

// The offset `count` characters on from `at` (or the end), and how many
// characters that was.
std::pair<std::size_t, std::size_t> charactersForward(std::string_view text, std::size_t at, std::size_t count)
{
    std::size_t moved = 0;
    while (at < text.size() && moved < count) {
        ++at;
        for (int extra = 0; extra < 3 && at < text.size() && isContinuationByte(text[at]); ++extra)
            ++at;
        ++moved;
    }
    return {at, moved};
}

// The offset `count` characters back from `at` (or 0), and how many
// characters that was.
std::pair<std::size_t, std::size_t> charactersBack(std::string_view text, std::size_t at, std::size_t count)
{
    std::size_t moved = 0;
    while (at > 0 && moved < count) {
        at = characterStart(text, at - 1);
        ++moved;
    }
    return {at, moved};
}

} // namespace

std::string quoteExcerpt(std::string_view text, std::size_t at, std::size_t length, std::size_t chars)
{
    // A text of no more than chars characters is quoted whole, without ellipses.
    if (charactersForward(text, 0, chars).first == text.size())
        return escapeControls(text);
    at = characterStart(text, std::min(at, text.size()));
    // Comparing length with the bytes left avoids overflowing at + length; a length that reaches
    // past the text ends the part at the text's end.
    std::size_t end = length >= text.size() - at ? text.size() : at + length;
    // An end that falls inside a multi-byte character is moved on to that character's end, so the
    // part is never cut mid-character.
    if (end < text.size() && isContinuationByte(text[end]))
        end = charactersForward(text, characterStart(text, end), 1).first;

    std::size_t from = at;
    std::size_t to = 0;
    const auto [fieldEnd, fieldChars] = charactersForward(text.substr(0, end), at, chars);
    if (fieldChars == chars) {
        to = fieldEnd; // the part alone fills the excerpt: its start
    } else {
        // The rest of the budget split around the part; what one side cannot
        // use goes to the other.
        const std::size_t rest = chars - fieldChars;
        const auto [before, movedBack] = charactersBack(text, at, rest / 2);
        const auto [after, movedOn] = charactersForward(text, end, rest - movedBack);
        // Example: 100 ASCII characters, at 95, length 5, chars 30. The part has 5 characters, so
        // rest is 25. Twelve are taken back, to 83, and none lie after the end. The unused 13 then
        // go further back, to 70, giving the last 30 characters after a leading ellipsis.
        from = charactersBack(text, before, rest - movedBack - movedOn).first;
        to = after;
    }
    // An ellipsis marks each side where text was left out; escaping comes after cutting, so escape
    // sequences do not count against chars.
    return (from > 0 ? "…" : "") + escapeControls(text.substr(from, to - from)) + (to < text.size() ? "…" : "");
}

std::string quotePath(std::string_view path)
{
    // With at placed at the end and an empty part, the whole budget goes to the characters before
    // the end, so a long path keeps its last kPathExcerptChars characters after an ellipsis.
    return quoteExcerpt(path, path.size(), 0, kPathExcerptChars);
}

RuntimeError::RuntimeError(ErrorKind kind, std::string detail)
    : kind_(kind), detail_(std::move(detail))
{
    compose();
}

RuntimeError RuntimeError::badText(ErrorKind kind, std::string_view text)
{
    RuntimeError error(kind, {});
    error.textQuote_ = quoteExcerpt(text);
    error.textBlank_ = text.find_first_not_of(" \t") == std::string_view::npos;
    error.textFullWidth_ = hasFullWidthCharacters(text);
    error.fromText_ = true;
    error.compose();
    return error;
}

RuntimeError& RuntimeError::setField(std::string field, std::string location)
{
    field_ = std::move(field);
    location_ = std::move(location);
    compose();
    return *this;
}

RuntimeError& RuntimeError::setContext(std::string context)
{
    context_ = std::move(context);
    compose();
    return *this;
}

RuntimeError& RuntimeError::setCause(std::string cause)
{
    cause_ = std::move(cause);
    compose();
    return *this;
}

RuntimeError& RuntimeError::setParam(std::size_t index, std::string label)
{
    param_ = index;
    field_ = std::move(label);
    // A parameter label replaces the field, and any location set by setField is cleared.
    location_.clear();
    compose();
    return *this;
}

RuntimeError& RuntimeError::setNote(std::string note)
{
    note_ = std::move(note);
    compose();
    return *this;
}


std::string RuntimeError::detail() const
{
    std::string out;
    // Number-text errors are worded from the quote and flags set by badText; their detail_ is
    // empty.
    if (fromText_) {
        if (!field_.empty())
            out += "“" + field_ + "”";
        if (textBlank_)
            out += field_.empty() ? "空白的内容不是数字" : "为空，不是数字";
        else if (kind_ == ErrorKind::Overflow)
            out += (field_.empty() ? "“" : "中的“") + textQuote_ + "”超出了双精度数的范围";
        else
            out += (field_.empty() ? "“" : "中的“") + textQuote_ + "”不是数字";
        if (kind_ == ErrorKind::TypeMismatch && textFullWidth_)
            out += "：数字要用半角字符输入（如 310.5），不能用全角数字或中文标点";
    } else {
        // When a cause is present, the field name is left out of this prefix.
        if (!field_.empty() && cause_.empty())
            out += "“" + field_ + "”：";
        out += detail_;
    }
    if (!context_.empty())
        out += "（" + context_ + "）";
    if (!cause_.empty())
        out += "：" + cause_;
    if (!note_.empty())
        out += "。" + note_;
    return out;
}

void RuntimeError::compose()
{
    message_ = std::string(errorKindText(kind_)) + "：" + detail();
}

} // namespace quarvel
