#include "platform/runtime_error.h"

#include <utility>

namespace quarvel {

std::string_view errorKindName(ErrorKind kind)
{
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

RuntimeError::RuntimeError(ErrorKind kind, std::string detail)
    : kind_(kind), detail_(std::move(detail))
{
    compose();
}

RuntimeError RuntimeError::badText(ErrorKind kind, std::string_view text)
{
    RuntimeError error(kind, {});
    error.text_ = std::string(text);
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

} // namespace

std::string RuntimeError::detail() const
{
    std::string out;
    if (fromText_) {
        if (!field_.empty())
            out += "“" + field_ + "”";
        if (text_.find_first_not_of(" \t") == std::string::npos)
            out += field_.empty() ? "空白的内容不是数字" : "为空，不是数字";
        else if (kind_ == ErrorKind::Overflow)
            out += (field_.empty() ? "“" : "中的“") + escapeControls(text_) + "”超出了双精度数的范围";
        else
            out += (field_.empty() ? "“" : "中的“") + escapeControls(text_) + "”不是数字";
        if (kind_ == ErrorKind::TypeMismatch && hasFullWidthCharacters(text_))
            out += "：数字要用半角字符输入（如 310.5），不能用全角数字或中文标点";
    } else {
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
