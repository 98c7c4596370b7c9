#pragma once

#include <QLineEdit>

#include <string>

namespace quarvel::ui {

// A field's text, as UTF-8.
inline std::string fieldText(const QLineEdit& field)
{
    return field.text().toStdString();
}

// Writes a field so that it shows the start of its text: a figure wider than
// its field shows its sign and leading digits, not its tail.
inline void writeField(QLineEdit& field, const std::string& text)
{
    field.setText(QString::fromStdString(text));
    field.setCursorPosition(0);
}

} // namespace quarvel::ui
