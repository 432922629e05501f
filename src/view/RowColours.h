#pragma once
// The colours of one grid cell, decided from its row's kind, date and message cells and the
// cell's state. A plain function, so every rule is testable without painting.

#include <cstdint>
#include <string_view>

struct TColour {
    enum class TSystem : std::uint8_t { None, Highlight, HighlightText, ButtonFace };
    std::uint8_t Red = 0, Green = 0, Blue = 0;
    TSystem System = TSystem::None; // a colour of the desktop's palette instead of the RGB

    static constexpr TColour Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return {r, g, b, TSystem::None};
    }
    static constexpr TColour Of(TSystem system) { return {0, 0, 0, system}; }
    friend constexpr bool operator==(const TColour&, const TColour&) = default;
};

namespace Colours {
inline constexpr TColour Black = TColour::Rgb(0, 0, 0);
inline constexpr TColour White = TColour::Rgb(255, 255, 255);
inline constexpr TColour Red = TColour::Rgb(255, 0, 0);
inline constexpr TColour Purple = TColour::Rgb(128, 0, 128);
inline constexpr TColour Maroon = TColour::Rgb(128, 0, 0);
inline constexpr TColour Teal = TColour::Rgb(0, 128, 128);
inline constexpr TColour Green = TColour::Rgb(0, 128, 0);
inline constexpr TColour Blue = TColour::Rgb(0, 0, 255);
inline constexpr TColour Grey = TColour::Rgb(128, 128, 128);
inline constexpr TColour Highlight = TColour::Of(TColour::TSystem::Highlight);
inline constexpr TColour HighlightText = TColour::Of(TColour::TSystem::HighlightText);
inline constexpr TColour ButtonFace = TColour::Of(TColour::TSystem::ButtonFace);
} // namespace Colours

struct TCellColours {
    TColour Text;
    TColour Background;
    friend constexpr bool operator==(const TCellColours&, const TCellColours&) = default;
};

struct TCellState {
    bool Selected = false;
    bool Fixed = false;
};

// `kind`, `date` and `message` are the row's cells in columns 0, 1 and 5.
TCellColours CellColours(std::string_view kind, std::string_view date, std::string_view message,
                         bool highlightFont, TCellState state);
// The same, told instead of the message whether it names a violation ("iolation").
TCellColours RecordCellColours(std::string_view kind, std::string_view date, bool namesViolation,
                               bool highlightFont, TCellState state);
