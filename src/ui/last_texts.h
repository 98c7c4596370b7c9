#pragma once

#include <QStringList>

#include <optional>

namespace quarvel::ui {

// The main window's thirteen texts as they stood when it was closed with
// changes not opened or saved, kept in the user's settings so that the next
// start can offer them back.
void keepLastTexts(const QStringList& texts);

// The texts kept, if there are thirteen.
std::optional<QStringList> lastTexts();

} // namespace quarvel::ui
