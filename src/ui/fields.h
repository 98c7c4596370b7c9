#pragma once

#include <QLabel>
#include <QLineEdit>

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

// Where a field lives, for an error to name: "Form8.Text3".
std::string fieldLocation(const QLineEdit& field);

// Converts a field's text to a number; an error names the field by its label.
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
