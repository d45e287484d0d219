#pragma once

#include <filesystem>

namespace pembrel::browser::gtk::testing {

// Writes `folder`/clip.webm, two seconds of a 320×180 test pattern as VP8 in WebM made with
// GStreamer's own tools (the engine plays video with GStreamer too), and `folder`/video.html,
// a blue page that plays it muted in a loop in the video element "clip". False on failure.
bool writeVideoPage(const std::filesystem::path& folder);

}  // namespace pembrel::browser::gtk::testing
