#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace quarvel {

// The run-time errors of the program. Every failing conversion or arithmetic
// step raises exactly one of them; the first failing step decides which.
enum class ErrorKind {
    TypeMismatch,     // a text that is not a number
    Overflow,         // a result too large for a double, or 0 divided by 0
    DivisionByZero,   // any other number divided by 0
    InvalidArgument,  // square root of a negative number, logarithm of a number not above 0, a refused input
    RunLimit,         // a run that did not meet its end conditions within its bound of passes
    File,             // a file that cannot be read or written, or is not what it should be
};

// Short Latin name of a kind, for scripts and logs: "type-mismatch", "overflow", ...
std::string_view errorKindName(ErrorKind kind);

// The kind as the user reads it in the error box: "类型不匹配", "溢出", ...
std::string_view errorKindText(ErrorKind kind);

// A text as a message quotes it, kept on one line: a line end, a tab and any
// other control character shown escaped ("\n", "\t", "\x1b"), a backslash
// doubled.
std::string escapeControls(std::string_view text);

// About how many characters of a text a message quotes.
inline constexpr std::size_t kExcerptChars = 80;

// What a message quotes of a text that may be long (a line of a file, an
// argument): the part of `length` bytes from byte `at` (the bad field) with
// what stands around it, about `chars` characters in all, "…" where the text
// goes on beyond the excerpt, escaped as escapeControls does. A part longer
// than `chars` shows its start. A text of at most `chars` characters is
// quoted whole; a cut never falls inside a UTF-8 character.
std::string quoteExcerpt(std::string_view text, std::size_t at = 0, std::size_t length = std::string_view::npos,
                         std::size_t chars = kExcerptChars);

// About how many characters of a file's path a message quotes: a path is
// quoted whole unless huge, then by its end (the file's name), as
// quoteExcerpt(path, path.size(), 0, kPathExcerptChars).
inline constexpr std::size_t kPathExcerptChars = 4 * kExcerptChars;
std::string quotePath(std::string_view path);

// A run-time error with what the user needs to find its cause: the kind, what
// happened, and where a field's text caused it, which field and the text.
class RuntimeError : public std::exception {
public:
    RuntimeError(ErrorKind kind, std::string detail);

    // A text that is not a number (kind TypeMismatch) or a number beyond the
    // range of a double (kind Overflow), with the offending text.
    static RuntimeError badText(ErrorKind kind, std::string_view text);

    ErrorKind kind() const noexcept { return kind_; }

    // The field the error concerns, as the user knows it (a field's label),
    // and, for an error that no field holds, where it was given on a command
    // line ("--vary charge-voltage"). Both are empty when nothing is concerned.
    const std::string& field() const noexcept { return field_; }
    const std::string& location() const noexcept { return location_; }
    RuntimeError& setField(std::string field, std::string location = {});

    // The launcher parameter the error concerns, by its place in the
    // parameter table, with its label for the message: the windows turn it
    // into the field that holds it, the command line into its option.
    const std::optional<std::size_t>& param() const noexcept { return param_; }
    RuntimeError& setParam(std::size_t index, std::string label);

    // Where in a computation the error happened ("电容放电阶段第 1 步").
    const std::string& context() const noexcept { return context_; }
    RuntimeError& setContext(std::string context);

    // A division whose divisor was 0 (kinds Overflow and DivisionByZero),
    // as the checked arithmetic marks it.
    bool zeroDivisor() const noexcept { return zeroDivisor_; }
    RuntimeError& markZeroDivisor()
    {
        zeroDivisor_ = true;
        return *this;
    }

    // The likely cause, where one is known ("“子弹重量（g）”为 0"), told after
    // what happened and where (and then naming the field instead of a prefix).
    const std::string& cause() const noexcept { return cause_; }
    RuntimeError& setCause(std::string cause);

    // A sentence told after all the rest, with its own full stop, about what
    // the error left behind ("本次求解写出了 5 个结果，其余结果栏已清空。").
    const std::string& note() const noexcept { return note_; }
    RuntimeError& setNote(std::string note);

    // What happened, in Chinese, without the kind.
    std::string detail() const;

    // One line for the user: the kind, then what happened and where.
    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    void compose();

    ErrorKind kind_;
    std::string detail_;
    std::string textQuote_; // an excerpt of the text, as quoteExcerpt gives it
    bool textBlank_ = false;
    bool textFullWidth_ = false;
    bool fromText_ = false;
    std::string field_;
    std::string location_;
    std::optional<std::size_t> param_;
    std::string context_;
    std::string cause_;
    std::string note_;
    bool zeroDivisor_ = false;
    std::string message_;
};

} // namespace quarvel
