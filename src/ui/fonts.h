#pragma once

#include <QFont>

namespace quarvel::ui {

// The windows ask for the Song face "宋体" (SimSun); where it is missing, a
// Song face with the same metrics stands in, so that texts fit their controls.
void installSongFontSubstitutes();

// "宋体" at a point size, bold or regular.
QFont songFont(double pointSize, bool bold);

} // namespace quarvel::ui
