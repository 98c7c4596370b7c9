/*
 * Reads and writes numbers in line edits, using the platform's text conversion.
 */
#include "ui/fields.h"

#include "platform/number_text.h"
#include "platform/runtime_error.h"

namespace quarvel::ui {

double readNumber(const QLineEdit& field, std::string_view label)
{
    try {
        return parseNumber(fieldText(field));
    } catch (RuntimeError& error) {
        error.setField(std::string(label));
        throw FieldError(error, field);
    }
}

void writeNumber(QLineEdit& field, double value)
{
    writeField(field, formatNumber(value));
}

} // namespace quarvel::ui
