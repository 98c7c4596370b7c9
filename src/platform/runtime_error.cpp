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

std::string RuntimeError::detail() const
{
    std::string out;
    if (fromText_) {
        if (!field_.empty())
            out += "“" + field_ + "”";
        if (text_.find_first_not_of(" \t") == std::string::npos)
            out += field_.empty() ? "空白的内容不是数字" : "为空，不是数字";
        else if (kind_ == ErrorKind::Overflow)
            out += (field_.empty() ? "“" : "中的“") + text_ + "”超出了双精度数的范围";
        else
            out += (field_.empty() ? "“" : "中的“") + text_ + "”不是数字";
    } else {
        if (!field_.empty())
            out += "“" + field_ + "”：";
        out += detail_;
    }
    if (!context_.empty())
        out += "（" + context_ + "）";
    return out;
}

void RuntimeError::compose()
{
    message_ = std::string(errorKindText(kind_)) + "：" + detail();
}

} // namespace quarvel
