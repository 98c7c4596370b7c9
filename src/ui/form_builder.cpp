/*
 * Turns a window's layout table into Qt controls. buildWindow fixes the window's frame and size,
 * makes each row's control with its rectangle, font and colour, chains the Tab stops, and returns
 * the controls by name. Each window then binds its typed members from them, and a missing or
 * mistyped name aborts through reportMissingControl.
 */
#include "ui/form_builder.h"

#include "ui/text.h"
#include "ui/fonts.h"
#include "ui/number_field.h"

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace quarvel::ui {

namespace {

// The plain light-grey panel the windows use as a background picture.
QPixmap lightGreyPanel()
{
    // A 16×16 fill is enough because the Picture label stretches its pixmap over the control's
    // whole rectangle.
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(QColor(0xE0, 0xE0, 0xE0));
    return QPixmap::fromImage(image);
}

QWidget* makeControl(QWidget& window, const ControlRow& row)
{
    const QString caption = toQString(row.caption);
    switch (row.kind) {
    case ControlKind::Label: {
        auto* label = new QLabel(caption, &window);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);
        return label;
    }
    case ControlKind::Field: {
        auto* field = new NumberField(caption, &window);
        field->setCursorPosition(0); // a long default text shows its start
        return field;
    }
    case ControlKind::Button:
        return new QPushButton(caption, &window);
    case ControlKind::Picture: {
        auto* picture = new QLabel(&window);
        picture->setPixmap(lightGreyPanel());
        picture->setScaledContents(true);
        return picture;
    }
    }
    return nullptr;
}

void applyColour(QWidget& control, const TextColour& colour)
{
    // A control left at WindowText keeps the colour it inherits from the window's palette;
    // ButtonText copies the palette's own button-text colour into the role that captions are
    // painted with.
    if (colour.kind == TextColour::Kind::WindowText)
        return;
    QPalette palette = control.palette();
    palette.setColor(QPalette::WindowText, colour.kind == TextColour::Kind::ButtonText
                                               ? palette.color(QPalette::ButtonText)
                                               : QColor(colour.red, colour.green, colour.blue));
    control.setPalette(palette);
}

} // namespace

QRect twipsToPixels(int left, int top, int width, int height)
{
    const int x0 = twipsToPixels(left);
    const int y0 = twipsToPixels(top);
    // Right and bottom edges come from converting left+width and top+height; for example, left 480
    // and width 855 give edges 32 and 89, so the width is 57 pixels.
    const int x1 = twipsToPixels(left + width);
    const int y1 = twipsToPixels(top + height);
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

void BuiltControls::add(std::string_view name, QWidget* control)
{
    controls_.emplace_back(name, control);
}

QWidget* BuiltControls::find(std::string_view name) const
{
    // A linear search in which the first entry added wins when names repeat. Stored names are
    // views into the rows, so the table's strings must outlive this object.
    const auto it = std::find_if(controls_.begin(), controls_.end(),
                                 [name](const auto& entry) { return entry.first == name; });
    return it == controls_.end() ? nullptr : it->second;
}

void reportMissingControl(std::string_view name)
{
    // %.*s with the view's size, since a string_view need not end in a null character.
    std::fprintf(stderr, "quarvel: a window asked for a control it does not have: %.*s\n",
                 static_cast<int>(name.size()), name.data());
    std::abort();
}

BuiltControls buildWindow(QWidget& window, const WindowSpec& spec, std::span<const ControlRow> rows)
{
    window.setObjectName(toQString(spec.name));
    window.setWindowTitle(toQString(spec.caption));
    // A fixed dialog frame: a title bar with a close box, no minimize or
    // maximize button, a size the user cannot change.
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint);
    window.setFixedSize(twipsToPixels(spec.clientWidth), twipsToPixels(spec.clientHeight));

    BuiltControls built;
    std::vector<std::pair<int, QWidget*>> tabStops;
    for (const ControlRow& row : rows) {
        QWidget* control = makeControl(window, row);
        control->setObjectName(toQString(row.name));
        control->setGeometry(twipsToPixels(row.left, row.top, row.width, row.height));
        control->setFont(songFont(row.font.pointSize, row.font.bold));
        applyColour(*control, row.colour);
        // lower() puts the picture beneath every sibling made so far; controls created after it
        // stack above it anyway.
        if (row.kind == ControlKind::Picture)
            control->lower();
        if (row.focus > 0)
            tabStops.emplace_back(row.focus, control);
        else
            control->setFocusPolicy(Qt::NoFocus);
        built.add(row.name, control);
    }

    // Sorting by Tab number and then chaining neighbours gives the Tab order; rows with the same
    // number fall back to comparing pointers.
    std::sort(tabStops.begin(), tabStops.end());
    for (std::size_t i = 1; i < tabStops.size(); ++i)
        QWidget::setTabOrder(tabStops[i - 1].second, tabStops[i].second);
    // The first Tab stop holds the focus when the window opens.
    if (!tabStops.empty())
        tabStops.front().second->setFocus();
    return built;
}

} // namespace quarvel::ui
