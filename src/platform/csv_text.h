#pragma once

#include <string>
#include <string_view>

namespace quarvel {

// A field of a CSV line: as it stands, or in double quotes with each quote
// doubled when it holds a comma, a quote, a line feed or a carriage return,
// so that a spreadsheet reads it back as one field.
std::string csvField(std::string_view text);

} // namespace quarvel
