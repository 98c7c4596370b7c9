#pragma once

#include <QByteArray>

namespace quarvel::ui {

// The fonts an SVG of the program's plots names, in the order a viewer tries
// them: faces that most machines with Chinese text have, ending in the
// viewer's own sans-serif face.
inline constexpr const char* kSvgFontFamilies = "Noto Sans CJK SC, WenQuanYi Micro Hei, AR PL UMing CN, sans-serif";

// An SVG as Qt's generator wrote it, made to read alike on other machines:
// every font it names becomes kSvgFontFamilies (the windows' Song face is on
// few machines), and a text the painter wrote as several elements, one per
// script ("时间 (" and "ms)": consecutive elements of one group on one
// baseline, alike but for where they start), becomes one element, which the
// viewer lays out whole in whichever font it has.
QByteArray portableSvg(const QByteArray& svg);

} // namespace quarvel::ui
