// The design-file reader on any bytes; what it accepts is written and read again.

#include "core/design_file.h"
#include "core/launcher_params.h"
#include "platform/number_text.h"
#include "platform/runtime_error.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using quarvel::ErrorKind;
using quarvel::RuntimeError;

void check(bool property)
{
    if (!property)
        __builtin_trap();
}

constexpr std::string_view kSource = "设计文件“fuzz.quarvel”";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view content(reinterpret_cast<const char*>(data), size);

    quarvel::DesignTexts read;
    try {
        read = quarvel::readDesign(content, kSource);
    } catch (const RuntimeError& error) {
        const ErrorKind kind = error.kind();
        check(kind == ErrorKind::File || kind == ErrorKind::InvalidArgument || kind == ErrorKind::TypeMismatch ||
              kind == ErrorKind::Overflow);
        check(error.message().find(kSource) != std::string::npos);
        return 0;
    }

    // A design holds only texts the fields can take, and what is saved of it
    // (a parameter it does not name keeps the default) opens as the same texts.
    std::array<std::string, quarvel::launcherParamTable.size()> texts;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (read[i])
            quarvel::parseNumber(*read[i]); // throws, and so ends the run, if not a number
        texts[i] = read[i] ? *read[i] : std::string(quarvel::launcherParamTable[i].defaultText);
    }
    const quarvel::DesignTexts again = quarvel::readDesign(quarvel::writeDesign(texts), kSource);
    for (std::size_t i = 0; i < texts.size(); ++i)
        check(again[i].has_value() && *again[i] == texts[i]);
    return 0;
}
