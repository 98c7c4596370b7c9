#pragma once

#include <QRect>
#include <QWidget>

#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace quarvel::ui {

// Positions and sizes of windows and controls are given in twips, 1/1440 inch:
// 15 twips to a pixel at 96 dots per inch.
inline constexpr int kTwipsPerPixel = 15;

// A position in twips to the nearest pixel, halves rounded up.
constexpr int twipsToPixels(int twips)
{
    const int doubled = 2 * twips + kTwipsPerPixel;
    const int step = 2 * kTwipsPerPixel;
    return doubled >= 0 ? doubled / step : -((-doubled + step - 1) / step);
}

// A rectangle in twips to pixels. The edges are converted, not the sizes, so
// that neighbouring controls never drift apart by rounding.
QRect twipsToPixels(int left, int top, int width, int height);

enum class ControlKind {
    Label,   // a caption
    Field,   // a single-line text field (a NumberField)
    Button,  // a push button
    Picture, // a decorative picture stretched over its rectangle, beneath the other controls
};

struct FontSpec {
    double pointSize = 12.0;
    bool bold = true;
};

// The font a control gets when its window gives it none: "宋体" 9 pt regular.
inline constexpr FontSpec kDefaultFont{9.0, false};

// A caption's colour: the window's text colour, the system's button-text
// colour, or a (red, green, blue) triple.
struct TextColour {
    enum class Kind { WindowText, ButtonText, Rgb };
    Kind kind = Kind::WindowText;
    int red = 0, green = 0, blue = 0;
};

constexpr TextColour rgbText(int red, int green, int blue)
{
    return {TextColour::Kind::Rgb, red, green, blue};
}

inline constexpr TextColour kButtonTextColour{TextColour::Kind::ButtonText};

// One row of a window's layout table.
struct ControlRow {
    std::string_view name;    // "Text1", "Label21(0)"
    ControlKind kind;
    std::string_view caption; // a label's or button's caption, a field's default text
    int left, top, width, height; // twips, relative to the client area
    FontSpec font;
    int focus = 0; // place in the Tab order, from 1; 0 for controls the Tab key skips
    TextColour colour = {};
};

// The window itself.
struct WindowSpec {
    std::string_view name;    // "Form1"
    std::string_view caption; // the title bar's text
    int clientWidth, clientHeight; // twips
};

// The controls a builder made, by name, for binding them once to typed members.
class BuiltControls {
public:
    void add(std::string_view name, QWidget* control);
    QWidget* find(std::string_view name) const;

    // Binds member to the control of that name; the control must exist and be a W.
    template <class W>
    void bind(std::string_view name, W*& member) const
    {
        member = checkedCast<W>(name);
    }

private:
    template <class W>
    W* checkedCast(std::string_view name) const;

    std::vector<std::pair<std::string_view, QWidget*>> controls_;
};

// Turns a window's layout table into its controls: the fixed client size and
// frame, every control with its text, rectangle and font, the Tab order, and
// the focus it opens with.
BuiltControls buildWindow(QWidget& window, const WindowSpec& spec, std::span<const ControlRow> rows);

// A window's code asked for a control its table does not have: a programming error.
[[noreturn]] void reportMissingControl(std::string_view name);

template <class W>
W* BuiltControls::checkedCast(std::string_view name) const
{
    W* control = qobject_cast<W*>(find(name));
    if (!control)
        reportMissingControl(name);
    return control;
}

} // namespace quarvel::ui
