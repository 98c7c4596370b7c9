/*
 * Quotes a CSV field only when it holds a delimiter, quote or line break, doubling each quote
 * inside.
 */
#include "platform/csv_text.h"

namespace quarvel {

std::string csvField(std::string_view text)
{
    if (text.find_first_of(",\"\n\r") == std::string_view::npos)
        return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

} // namespace quarvel
