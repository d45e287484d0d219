#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace pembrel::e2e {

// Saves the whole display (the root window) as a PNG; GTK must have been initialised.
bool saveScreenshot(const std::filesystem::path& file);

// How many pixels of a PNG have this colour, within a small tolerance per channel.
long countColour(const std::filesystem::path& file, const unsigned char colour[3]);

// The middle of the longest horizontal run of pixels of this colour in a PNG, when that run is
// at least `minimumRun` pixels long: where to click a button painted in that colour.
struct Point {
  int x = 0;
  int y = 0;
};
std::optional<Point> findColourRun(const std::filesystem::path& file, const unsigned char colour[3],
                                   int minimumRun);

// Clicks the first mouse button at a point of the screen (XTest).
void clickAt(const Point& point);
// The text a PNG shows, as the tesseract OCR program reads it; empty when it cannot.
std::string readText(const std::filesystem::path& file);

}  // namespace pembrel::e2e
