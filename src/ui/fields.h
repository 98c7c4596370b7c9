#pragma once

#include "platform/runtime_error.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <string>
#include <string_view>

namespace quarvel::ui {

// A field's text, as UTF-8.
inline std::string fieldText(const QLineEdit& field)
{
    return field.text().toStdString();
}

// The caption of a field's label, to name the field in an error.
inline std::string fieldLabel(const QLabel& label)
{
    return label.text().toStdString();
}

// A run-time error that a field's text caused: the field itself rides with
// it, so that the error box's guard can give that field the focus.
class FieldError : public RuntimeError {
public:
    FieldError(const RuntimeError& error, const QLineEdit& field) : RuntimeError(error), field(&field) {}
    QPointer<const QLineEdit> field;
};

// Converts a field's text to a number; an error names the field by its label
// and carries it (FieldError).
double readNumber(const QLineEdit& field, std::string_view label);

// Writes a field's text. A number wider than its field shows its sign,
// leading digits and exponent while the field lacks the focus (see
// NumberField); with the focus, the text shows from its start.
inline void writeField(QLineEdit& field, const std::string& text)
{
    field.setText(QString::fromStdString(text));
    field.setCursorPosition(0);
}

// Writes a number by the program's double-to-text conversion.
void writeNumber(QLineEdit& field, double value);

} // namespace quarvel::ui
