#pragma once

#include <filesystem>
#include <string>

namespace pembrel::e2e {

// Saves the whole display (the root window) as a PNG; GTK must have been initialised.
bool saveScreenshot(const std::filesystem::path& file);

// How many pixels of a PNG have this colour, within a small tolerance per channel.
long countColour(const std::filesystem::path& file, const unsigned char colour[3]);

// The text a PNG shows, as the tesseract OCR program reads it; empty when it cannot.
std::string readText(const std::filesystem::path& file);

}  // namespace pembrel::e2e
