#pragma once

#include <cstdint>

namespace quarvel {

// A colour as a (red, green, blue) triple; as one number it is
// red + 256 × green + 65536 × blue.
struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    constexpr std::uint32_t number() const { return red + 256u * green + 65536u * blue; }
    friend constexpr bool operator==(Rgb, Rgb) = default;
};

inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kGreen{0, 255, 0};
inline constexpr Rgb kBlue{0, 0, 255};

} // namespace quarvel
