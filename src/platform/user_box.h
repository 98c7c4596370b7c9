#pragma once

#include <cmath>
#include <optional>
#include <utility>

namespace quarvel {

// The user coordinate box of a drawing surface: the user coordinates of the
// client area's upper-left corner (left, top) and lower-right corner (right,
// bottom). y grows upwards when bottom < top.
struct UserBox {
    float left = 0.0f;
    float top = 0.0f;
    float right = 1.0f;
    float bottom = 1.0f;

    friend constexpr bool operator==(const UserBox&, const UserBox&) = default;
};

// A position on a client area of width × height pixels, in pixels from its
// upper-left corner; (0, 0) is that corner, (width, height) the opposite one.
struct PixelPosition {
    double x;
    double y;
};

// Maps a user point onto the client area the usual way: the box's corners
// fall on the client area's corners, and everything between in proportion,
//   px = (x − left) · width / (right − left),  py = (y − top) · height / (bottom − top).
inline PixelPosition toPixels(const UserBox& box, float x, float y, int width, int height)
{
    return {(double(x) - box.left) * width / (double(box.right) - box.left),
            (double(y) - box.top) * height / (double(box.bottom) - box.top)};
}

// The pixel that shows a single point: the one its position falls in, if
// that lies on the client area. A point exactly on the right or bottom edge
// lies just outside.
inline std::optional<std::pair<int, int>> pixelOf(PixelPosition p, int width, int height)
{
    const double column = std::floor(p.x);
    const double row = std::floor(p.y);
    if (!(column >= 0 && column < width && row >= 0 && row < height))
        return std::nullopt;
    return std::pair{int(column), int(row)};
}

} // namespace quarvel
