#pragma once

#include <QImage>

namespace quarvel::ui {

// The picture of the inductance gradient calculator, 298 × 180 pixels: two
// round rails seen end-on, the current into the page in the left one and out
// of it in the right one, the field B circling each, and the two lengths the
// calculator asks for: the gap l between the facing surfaces and the
// diameter 2R of a rail.
QImage railDiagram();

} // namespace quarvel::ui
