#pragma once

#include <filesystem>

namespace pembrel::e2e {

// Saves the whole display (the root window) as a PNG; GTK must have been initialised.
bool saveScreenshot(const std::filesystem::path& file);

// How many pixels of a PNG have this colour, within a small tolerance per channel.
long countColour(const std::filesystem::path& file, const unsigned char colour[3]);

}  // namespace pembrel::e2e
